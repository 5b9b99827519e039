#pragma once

// The effects engine's vectors: Vec3 (three floats x, y, z; positions, directions, Euler angles in
// degrees) and Vec2. They share their layout with Brel::VECTOR3 and convert to and from it, so positions
// cross between the engine and the framework without copies of their own. Normalising keeps a zero
// vector zero.

#include <cmath>
#include <cstdint>

#include "host/math/vector.h"

namespace Ov {

struct Matrix;

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
  // Implicit both ways: a framework position is an effects position and back.
  constexpr Vec3(const Brel::VECTOR3& v) : x(v.x), y(v.y), z(v.z) {}
  constexpr operator Brel::VECTOR3() const { return {x, y, z}; }

  friend constexpr Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3 operator-(const Vec3& v) { return {-v.x, -v.y, -v.z}; }
  friend constexpr Vec3 operator*(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
  friend constexpr bool operator==(const Vec3& a, const Vec3& b) = default;
  Vec3& operator+=(const Vec3& w) { return *this = *this + w; }
  Vec3& operator-=(const Vec3& w) { return *this = *this - w; }
  Vec3& operator*=(float s) { return *this = *this * s; }

  static constexpr bool equals(const Vec3& a, const Vec3& b) { return a == b; }
  static constexpr float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static constexpr Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
  // Between the unit vectors a and b along the great circle; b itself when they are (anti)parallel,
  // where the circle is not defined.
  static Vec3 slerp(const Vec3& a, const Vec3& b, float t);
  // Component by code: 0 x, 1 y, 2 z, 4 -x, 5 -y, 6 -z; 0 for any other code.
  static constexpr float getAxis(const Vec3& v, std::uint8_t code) {
    switch (code) {
      case 0: return v.x;
      case 1: return v.y;
      case 2: return v.z;
      case 4: return -v.x;
      case 5: return -v.y;
      case 6: return -v.z;
      default: return 0.0f;
    }
  }

  constexpr float lengthSq() const { return dot(*this, *this); }
  // Inline: the per-item loops of the kinds and the collision tests call these for every item.
  float length() const { return std::sqrt(lengthSq()); }
  // The unit vector; zero stays zero, an infinite length gives NaN components.
  Vec3 normalize() const {
    const float len = length();
    return len > 0.0f ? Vec3{x / len, y / len, z / len} : *this;
  }
  constexpr Vec3 cross(const Vec3& w) const {
    return {y * w.z - z * w.y, z * w.x - x * w.z, x * w.y - y * w.x};
  }
  float distance(const Vec3& w) const { return (*this - w).length(); }
  // As a point (row vector with w = 1): x row0 + y row1 + z row2 + row3.
  Vec3 transform(const Matrix& m) const;
  // As a direction: x row0 + y row1 + z row2.
  Vec3 transformNormal(const Matrix& m) const;
};

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr float lengthSq() const { return x * x + y * y; }
  Vec2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  friend constexpr bool operator==(const Vec2& a, const Vec2& b) = default;
};

// A unit direction from two random angles a, b in [-pi, pi): (cos a, sin a sin b, -sin a cos b). Not
// uniform over the sphere (the poles of x are favoured). Draws from the live random pool.
Vec3 RandomDirection();

}  // namespace Ov
