// The row-vector matrix helpers, against products of the elementary matrices and hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/math/matrix.h"

namespace {

using namespace Brel;

constexpr float kTolerance = 1e-5f;

void ExpectNear(const MATRIX& actual, const MATRIX& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], kTolerance) << "element " << r << c;
}

void ExpectNear(const VECTOR3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, kTolerance);
  EXPECT_NEAR(v.y, y, kTolerance);
  EXPECT_NEAR(v.z, z, kTolerance);
}

TEST(MatrixMath, ElementaryRotationsAreLeftHanded) {
  const float quarter = 1.5707964f;
  // Clockwise when looking along the axis toward the origin.
  ExpectNear(Vec3TransformCoord({0, 1, 0}, MatrixRotationX(quarter)), 0, 0, 1);
  ExpectNear(Vec3TransformCoord({1, 0, 0}, MatrixRotationY(quarter)), 0, 0, -1);
  ExpectNear(Vec3TransformCoord({1, 0, 0}, MatrixRotationZ(quarter)), 0, 1, 0);
}

TEST(MatrixMath, RollPitchYawIsRollThenPitchThenYaw) {
  const float angles[][3] = {
      {0.3f, 0, 0}, {0, 0.7f, 0}, {0, 0, -1.1f}, {0.3f, 0.7f, -1.1f}, {2.5f, -0.4f, 3.0f}};
  for (const auto& a : angles) {
    const MATRIX expected =
        MatrixMultiply(MatrixMultiply(MatrixRotationZ(a[2]), MatrixRotationX(a[0])), MatrixRotationY(a[1]));
    ExpectNear(MatrixRotationRollPitchYaw(a[0], a[1], a[2]), expected);
  }
  // pitch 90 then yaw 90: the y axis goes to z, then to x... by hand: (0,1,0) -> (0,0,1) -> (1,0,0).
  ExpectNear(Vec3TransformCoord({0, 1, 0}, MatrixRotationRollPitchYaw(1.5707964f, 1.5707964f, 0)), 1, 0, 0);
}

// The quaternion route with every sine and cosine taken, as the short way for zero angles must match it.
MATRIX RollPitchYawAllTrig(float pitch, float yaw, float roll) {
  const float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
  const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
  const float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
  const float x = cp * sy * sr + sp * cy * cr;
  const float y = -sp * cy * sr + cp * sy * cr;
  const float z = -sp * sy * cr + cp * cy * sr;
  const float w = sp * sy * sr + cp * cy * cr;
  const float x2 = x + x, y2 = y + y, z2 = z + z;
  MATRIX r;
  r.m[0][0] = 1.0f - y * y2 - z * z2;
  r.m[0][1] = x * y2 + w * z2;
  r.m[0][2] = x * z2 - w * y2;
  r.m[1][0] = x * y2 - w * z2;
  r.m[1][1] = 1.0f - x * x2 - z * z2;
  r.m[1][2] = y * z2 + w * x2;
  r.m[2][0] = x * z2 + w * y2;
  r.m[2][1] = y * z2 - w * x2;
  r.m[2][2] = 1.0f - x * x2 - y * y2;
  r.m[3][3] = 1.0f;
  return r;
}

TEST(MatrixMath, RollPitchYawWithZeroAnglesIsBitForBitTheFullComputation) {
  const float inf = std::numeric_limits<float>::infinity();
  // The smallest denormal halves to zero; NaN and infinities are not zeros and take the library path.
  const float angles[] = {
      0.0f, -0.0f, 0.7f, -1.1f, 3.1415927f, 1e-45f, -1e-45f, 1e-30f, std::numeric_limits<float>::quiet_NaN(),
      inf,  -inf};
  for (float pitch : angles)
    for (float yaw : angles)
      for (float roll : angles) {
        const MATRIX actual = MatrixRotationRollPitchYaw(pitch, yaw, roll);
        const MATRIX expected = RollPitchYawAllTrig(pitch, yaw, roll);
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            const float a = actual.m[r][c], e = expected.m[r][c];
            // Which NaN an operation passes on depends on how the compiler ordered its operands.
            const bool same = std::isnan(e) ? std::isnan(a) : std::memcmp(&a, &e, sizeof(float)) == 0;
            EXPECT_TRUE(same) << "element " << r << c << " is " << a << ", wanted " << e << ", for pitch "
                              << pitch << " yaw " << yaw << " roll " << roll << " (sign bits "
                              << std::signbit(pitch) << std::signbit(yaw) << std::signbit(roll) << ")";
          }
      }
}

TEST(MatrixMath, ProductsApplyLeftFirst) {
  const MATRIX translateThenScale = MatrixMultiply(MatrixTranslation(1, 0, 0), MatrixScaling(2, 3, 4));
  ExpectNear(Vec3TransformCoord({1, 2, 3}, translateThenScale), 4, 6, 12);
  const MATRIX scaleThenTranslate = MatrixMultiply(MatrixScaling(2, 3, 4), MatrixTranslation(1, 0, 0));
  ExpectNear(Vec3TransformCoord({1, 2, 3}, scaleThenTranslate), 3, 6, 12);
  EXPECT_EQ(MatrixTranslation(5, 6, 7).m[3][2], 7.0f);
}

TEST(MatrixMath, InverseUndoesTheTransform) {
  const MATRIX m = MatrixMultiply(MatrixScaling(2, 4, 8), MatrixTranslation(1, 2, 3));
  // By hand: (T S)^-1 = T(-1,-2,-3) then S(1/2, 1/4, 1/8).
  ExpectNear(MatrixInverse(m),
             MatrixMultiply(MatrixTranslation(-1, -2, -3), MatrixScaling(0.5f, 0.25f, 0.125f)));

  MATRIX general = MatrixMultiply(MatrixRotationRollPitchYaw(0.4f, -1.2f, 2.0f), MatrixTranslation(3, -2, 5));
  general.m[0][3] = 0.25f;  // not affine
  general.m[2][3] = -0.5f;
  ExpectNear(MatrixMultiply(general, MatrixInverse(general)), MatrixIdentity());
}

TEST(MatrixMath, DegenerateCasesGiveNonFiniteValues) {
  const MATRIX singular = MatrixScaling(1, 0, 1);
  const MATRIX inverse = MatrixInverse(singular);
  EXPECT_FALSE(std::isfinite(inverse.m[0][0]));

  MATRIX project = MatrixIdentity();
  project.m[2][3] = 1;  // w = z + 1
  project.m[3][3] = 1;
  ExpectNear(Vec3TransformCoord({2, 4, 1}, project), 1, 2, 0.5f);
  const VECTOR3 atInfinity = Vec3TransformCoord({2, 4, -1}, project);
  EXPECT_FALSE(std::isfinite(atInfinity.x));
  EXPECT_FALSE(std::isfinite(atInfinity.y));
}

}  // namespace
