#include "host/script_api/sq_vector3.h"

#include <cmath>

namespace Torvan {
namespace {

constexpr float kRadiansPerDegree = 0.017453292f;  // the float nearest to pi / 180
constexpr float kInversePi = 0.31830987f;          // the float nearest to 1 / pi

}  // namespace

SqVector3 SqVector3::Add(const SqVector3& other) const {
  SqVector3 sum;
  sum.x = x + other.x;
  sum.y = y + other.y;
  sum.z = z + other.z;
  return sum;
}

SqVector3 SqVector3::Sub(const SqVector3& other) const {
  SqVector3 difference;
  difference.x = x - other.x;
  difference.y = y - other.y;
  difference.z = z - other.z;
  return difference;
}

void SqVector3::Mul(float s) {
  x *= s;
  y *= s;
  z *= s;
}

void SqVector3::Div(float s) { Mul(1.0f / s); }

void SqVector3::Set(const SqVector3& other) {
  x = other.x;
  y = other.y;
  z = other.z;
}

void SqVector3::Normalize() { Mul(1.0f / Length()); }

float SqVector3::Length() const { return std::sqrt(LengthSq()); }
float SqVector3::LengthSq() const { return x * x + y * y + z * z; }
float SqVector3::LengthXY() const { return std::sqrt(LengthXYSq()); }
float SqVector3::LengthYZ() const { return std::sqrt(LengthYZSq()); }
float SqVector3::LengthZX() const { return std::sqrt(LengthZXSq()); }
float SqVector3::LengthXYSq() const { return x * x + y * y; }
float SqVector3::LengthYZSq() const { return y * y + z * z; }
float SqVector3::LengthZXSq() const { return x * x + z * z; }

void SqVector3::RotateByRadian(float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  const float turnedX = x * c - y * s;
  const float turnedY = x * s + y * c;
  x = turnedX;
  y = turnedY;
}

void SqVector3::RotateByDegree(float degrees) { RotateByRadian(degrees * kRadiansPerDegree); }

float SqVector3::GetRadian() const { return std::atan2(y, x); }

float SqVector3::GetDegree() const {
  // The products are taken at extended precision and rounded to float once.
  const long double radians = std::atan2(y, x);
  return static_cast<float>(radians * 180.0L * static_cast<long double>(kInversePi));
}

void SqVector3::SetLength(float length) {
  const float r = 1.0f / Length();
  x = x * r * length;
  y = y * r * length;
  z = z * r * length;
}

void SqVector3::AddLength(float d) {
  const float length = Length();
  Mul((length + d) / length);
}

}  // namespace Torvan
