#include "effects/runtime/math/vec3.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/math/matrix.h"

namespace Ov {

Vec3 Vec3::slerp(const Vec3& a, const Vec3& b, float t) {
  const float theta = std::acos(std::clamp(dot(a, b), -1.0f, 1.0f));
  const float s = std::sin(theta);
  if (s < 0.00001f) return b;
  return ((a * std::sin((1.0f - t) * theta) + b * std::sin(t * theta)) * (1.0f / s)).normalize();
}

Vec3 Vec3::transform(const Matrix& m) const { return transformNormal(m) + m.translation(); }

Vec3 Vec3::transformNormal(const Matrix& m) const {
  const auto& r = m.m;
  return {x * r[0][0] + y * r[1][0] + z * r[2][0], x * r[0][1] + y * r[1][1] + z * r[2][1],
          x * r[0][2] + y * r[1][2] + z * r[2][2]};
}

Vec3 RandomDirection() {
  constexpr float kPi = std::numbers::pi_v<float>;
  const float a = RandomFloat(-kPi, kPi);
  const float b = RandomFloat(-kPi, kPi);
  const float sa = std::sin(a);
  return {std::cos(a), sa * std::sin(b), -(sa * std::cos(b))};
}

}  // namespace Ov
