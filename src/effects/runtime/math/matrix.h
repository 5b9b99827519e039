#pragma once

// 4 x 4 float matrices of the effects engine: Brel::MATRIX (rows, row vectors multiplied from the left,
// the translation in row 3) with the row operations the effect kinds share, and the matrices the engine
// builds: bases from one direction, Euler rotations in degrees, the pixel projection, and the left-handed
// look-to and perspective of its cameras. Angles in degrees turn into radians by kDegToRad.

#include <cstdint>

#include "effects/runtime/math/vec3.h"
#include "host/math/matrix.h"

namespace Ov {

inline constexpr float kDegToRad = 0.017453292f;

using Vec4 = Brel::VECTOR4;

struct Matrix : Brel::MATRIX {
  Matrix() = default;                                 // all zero
  Matrix(const Brel::MATRIX& m) : Brel::MATRIX(m) {}  // implicit: host math results are ours
  static Matrix Identity() { return Brel::MatrixIdentity(); }

  friend Matrix operator*(const Matrix& a, const Matrix& b) { return Brel::MatrixMultiply(a, b); }

  // Row 0 to 3 for codes 0 to 3; rows 0, 1, 2 negated for codes 4, 5, 6; zero for any other code.
  static Vec4 getRow(const Matrix& m, std::uint8_t code);
  // Row `code` (0 to 3) = v; other codes change nothing.
  static void setRow(Matrix& m, std::uint8_t code, const Vec4& v);
  // Row `code` of m = getRow(n, code2).
  static void copyRow(Matrix& m, std::uint8_t code, const Matrix& n, std::uint8_t code2) {
    setRow(m, code, getRow(n, code2));
  }
  // Rows 0, 1 and 2 of m = those of n.
  static void copyRotation(Matrix& m, const Matrix& n);

  Vec3 translation() const { return {m[3][0], m[3][1], m[3][2]}; }
  void setTranslation(const Vec3& t) {
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
  }
};

// A rotation whose axis `type` (0 x, 1 y, 2 z) is dir, unnormalised, with two unit axes made
// perpendicular to it (helper axis x when |dir.y| of the unit direction is above 0.9, else y). Rows of
// the 3 x 3 part: type 0 (dir, v, u), 1 (u, dir, v), 2 (v, u, dir) with u = cross(dir, helper) and
// v = cross(u, dir), both normalised. Any other type gives the identity.
Matrix& MakeBasis(Matrix& out, std::uint8_t type, const Vec3& dir);

// Pixels to clip space: (x, y) with the origin at the top left and y downwards maps to
// (2x / width - 1, 1 - 2y / height); z passes unchanged.
Matrix& ScreenOrtho(Matrix& out, float width, float height);

// m = R x m with R = Rz(roll) x Rx(pitch) x Ry(yaw) from degrees (pitch x, yaw y, roll z), so the
// rotation acts in m's own frame; m's translation stays.
void RotateMatrixDeg(Matrix& m, const Vec3& degrees);

// The left-handed view from `eye` looking along `direction` with `up` (both need not be unit length).
Matrix LookToLH(const Vec3& eye, const Vec3& direction, const Vec3& up);
// The left-handed perspective: vertical field of view in radians, aspect width / height, depth
// nearZ..farZ to 0..1.
Matrix PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);

// Rotates v about the unit axis by `angle` radians, turning the way Brel::MatrixRotationZ turns x
// towards y when the axis is z.
Vec3 RotateAboutAxis(const Vec3& v, const Vec3& axis, float angle);

}  // namespace Ov
