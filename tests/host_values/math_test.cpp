// The row-vector matrix helpers, against products of the elementary matrices and hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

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
