#include "effects/runtime/math/matrix.h"

#include <cmath>

namespace Ov {

Vec4 Matrix::getRow(const Matrix& m, std::uint8_t code) {
  if (code <= 3) return {m.m[code][0], m.m[code][1], m.m[code][2], m.m[code][3]};
  if (code <= 6) {
    const auto& r = m.m[code - 4];
    return {-r[0], -r[1], -r[2], -r[3]};
  }
  return {};
}

void Matrix::setRow(Matrix& m, std::uint8_t code, const Vec4& v) {
  if (code > 3) return;
  float* r = m.m[code];
  r[0] = v.x;
  r[1] = v.y;
  r[2] = v.z;
  r[3] = v.w;
}

void Matrix::copyRotation(Matrix& m, const Matrix& n) {
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) m.m[row][col] = n.m[row][col];
}

namespace {

void SetRow3(Matrix& out, int row, const Vec3& v) {
  out.m[row][0] = v.x;
  out.m[row][1] = v.y;
  out.m[row][2] = v.z;
  out.m[row][3] = 0.0f;
}

}  // namespace

Matrix& MakeBasis(Matrix& out, std::uint8_t type, const Vec3& dir) {
  if (type > 2) return out = Matrix::Identity();
  const Vec3 n = dir.normalize();
  // exactly 0.9 keeps y: the helper only has to stay away from dir
  const Vec3 helper = std::fabs(n.y) > 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
  const Vec3 u = dir.cross(helper).normalize();
  const Vec3 v = u.cross(dir).normalize();
  const Vec3 rows[3][3] = {{dir, v, u}, {u, dir, v}, {v, u, dir}};
  for (int row = 0; row < 3; ++row) SetRow3(out, row, rows[type][row]);
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
  out.m[3][3] = 1.0f;
  return out;
}

Matrix& ScreenOrtho(Matrix& out, float width, float height) {
  out = Matrix::Identity();
  out.m[0][0] = 2.0f / width;
  out.m[1][1] = -2.0f / height;
  out.m[3][0] = -1.0f;
  out.m[3][1] = 1.0f;
  return out;
}

void RotateMatrixDeg(Matrix& m, const Vec3& degrees) {
  const Vec3 kept = m.translation();
  const Matrix r =
      Brel::MatrixRotationRollPitchYaw(degrees.x * kDegToRad, degrees.y * kDegToRad, degrees.z * kDegToRad);
  m = r * m;
  m.setTranslation(kept);
}

Matrix LookToLH(const Vec3& eye, const Vec3& direction, const Vec3& up) {
  const Vec3 zAxis = direction.normalize();
  const Vec3 xAxis = up.cross(zAxis).normalize();
  const Vec3 yAxis = zAxis.cross(xAxis);
  Matrix view;
  const Vec3 axes[3] = {xAxis, yAxis, zAxis};
  for (int col = 0; col < 3; ++col) {
    view.m[0][col] = axes[col].x;
    view.m[1][col] = axes[col].y;
    view.m[2][col] = axes[col].z;
    view.m[3][col] = -Vec3::dot(axes[col], eye);
  }
  view.m[3][3] = 1.0f;
  return view;
}

Matrix PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  const float yScale = std::cos(fovY * 0.5f) / std::sin(fovY * 0.5f);
  const float depth = farZ / (farZ - nearZ);
  Matrix p;
  p.m[0][0] = yScale / aspect;
  p.m[1][1] = yScale;
  p.m[2][2] = depth;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -depth * nearZ;
  return p;
}

Vec3 RotateAboutAxis(const Vec3& v, const Vec3& axis, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return v * c + axis.cross(v) * s + axis * (Vec3::dot(axis, v) * (1.0f - c));
}

}  // namespace Ov
