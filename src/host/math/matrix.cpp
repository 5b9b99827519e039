#include "host/math/matrix.h"

#include <cmath>

namespace Brel {

MATRIX MatrixIdentity() { return MatrixScaling(1.0f, 1.0f, 1.0f); }

MATRIX MatrixTranslation(float x, float y, float z) {
  MATRIX t = MatrixIdentity();
  t.m[3][0] = x;
  t.m[3][1] = y;
  t.m[3][2] = z;
  return t;
}

MATRIX MatrixScaling(float x, float y, float z) {
  MATRIX s;
  s.m[0][0] = x;
  s.m[1][1] = y;
  s.m[2][2] = z;
  s.m[3][3] = 1.0f;
  return s;
}

namespace {

struct SinCos {
  float s, c;
};

// Most callers turn about one or two axes only; a zero angle needs no library call, and sin(+-0) is that
// same zero and cos(+-0) exactly 1, so the result is the same bits.
SinCos HalfAngle(float angle) {
  const float half = angle * 0.5f;
  if (half == 0.0f) return {half, 1.0f};
  return {std::sin(half), std::cos(half)};
}

}  // namespace

MATRIX MatrixRotationRollPitchYaw(float pitch, float yaw, float roll) {
  const auto [sp, cp] = HalfAngle(pitch);
  const auto [sy, cy] = HalfAngle(yaw);
  const auto [sr, cr] = HalfAngle(roll);

  // The quaternion of Rz(roll), then Rx(pitch), then Ry(yaw).
  const float x = cp * sy * sr + sp * cy * cr;
  const float y = -sp * cy * sr + cp * sy * cr;
  const float z = -sp * sy * cr + cp * cy * sr;
  const float w = sp * sy * sr + cp * cy * cr;

  const float x2 = x + x, y2 = y + y, z2 = z + z;
  const float xx2 = x * x2, yy2 = y * y2, zz2 = z * z2;
  const float xy2 = x * y2, xz2 = x * z2, yz2 = y * z2;
  const float wx2 = w * x2, wy2 = w * y2, wz2 = w * z2;

  MATRIX r;
  r.m[0][0] = 1.0f - yy2 - zz2;
  r.m[0][1] = xy2 + wz2;
  r.m[0][2] = xz2 - wy2;
  r.m[1][0] = xy2 - wz2;
  r.m[1][1] = 1.0f - xx2 - zz2;
  r.m[1][2] = yz2 + wx2;
  r.m[2][0] = xz2 + wy2;
  r.m[2][1] = yz2 - wx2;
  r.m[2][2] = 1.0f - xx2 - yy2;
  r.m[3][3] = 1.0f;
  return r;
}

namespace {

// The identity turned by `angle` in the plane of axes a and b (a turning toward b).
MATRIX RotationInPlane(int a, int b, float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  MATRIX r = MatrixIdentity();
  r.m[a][a] = c;
  r.m[a][b] = s;
  r.m[b][a] = -s;
  r.m[b][b] = c;
  return r;
}

}  // namespace

MATRIX MatrixRotationX(float angle) { return RotationInPlane(1, 2, angle); }
MATRIX MatrixRotationY(float angle) { return RotationInPlane(2, 0, angle); }
MATRIX MatrixRotationZ(float angle) { return RotationInPlane(0, 1, angle); }

MATRIX MatrixMultiply(const MATRIX& a, const MATRIX& b) {
  MATRIX p;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      p.m[row][col] = a.m[row][0] * b.m[0][col] + a.m[row][1] * b.m[1][col] + a.m[row][2] * b.m[2][col] +
                      a.m[row][3] * b.m[3][col];
  return p;
}

MATRIX MatrixInverse(const MATRIX& in) {
  const auto& a = in.m;
  // 2x2 minors of the upper two rows (s) and of the lower two rows (c).
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  const float r = 1.0f / det;

  MATRIX b;
  b.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * r;
  b.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * r;
  b.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * r;
  b.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * r;
  b.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * r;
  b.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * r;
  b.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * r;
  b.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * r;
  b.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * r;
  b.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * r;
  b.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * r;
  b.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * r;
  b.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * r;
  b.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * r;
  b.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * r;
  b.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * r;
  return b;
}

VECTOR3 Vec3TransformCoord(const VECTOR3& v, const MATRIX& m) {
  const float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  const float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  const float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  return {x / w, y / w, z / w};
}

}  // namespace Brel
