// Vector3 arithmetic in single precision against hand-computed results.
#include <gtest/gtest.h>

#include <cmath>

#include "host/script_api/sq_vector3.h"

namespace {

using Torvan::SqVector3;

SqVector3 V(float x, float y, float z) {
  SqVector3 v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

void ExpectNear(const SqVector3& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Vector3, Lengths) {
  const SqVector3 v = V(3, 4, 12);
  const struct {
    float (SqVector3::*length)() const;
    float expected;
  } cases[] = {
      {&SqVector3::Length, 13},
      {&SqVector3::LengthSq, 169},
      {&SqVector3::LengthXY, 5},
      {&SqVector3::LengthYZ, std::sqrt(160.0f)},
      {&SqVector3::LengthZX, std::sqrt(153.0f)},
      {&SqVector3::LengthXYSq, 25},
      {&SqVector3::LengthYZSq, 160},
      {&SqVector3::LengthZXSq, 153},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ((v.*c.length)(), c.expected);
}

TEST(Vector3, InPlaceScaling) {
  SqVector3 v = V(3, 4, 0);
  v.SetLength(10);
  ExpectNear(v, 6, 8, 0);
  v.AddLength(-5);
  ExpectNear(v, 3, 4, 0);
  v.AddLength(-10);  // past zero: the direction reverses
  ExpectNear(v, -3, -4, 0);
  v.AddLength(-5);
  ExpectNear(v, 0, 0, 0);
  v = V(1, 2, 3);
  v.Mul(2);
  ExpectNear(v, 2, 4, 6);
  v.Div(4);
  ExpectNear(v, 0.5f, 1, 1.5f);
  v = V(0, 3, 4);
  v.Normalize();
  ExpectNear(v, 0, 0.6f, 0.8f);
}

TEST(Vector3, ZeroVectorsAndDivisionByZeroGiveNonFiniteComponents) {
  for (void (*operation)(SqVector3&) :
       {+[](SqVector3& v) { v.Normalize(); }, +[](SqVector3& v) { v.SetLength(2); },
        +[](SqVector3& v) { v.AddLength(1); }}) {
    SqVector3 zero;
    operation(zero);
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
  }
  SqVector3 v = V(1, -1, 0);
  v.Div(0);
  EXPECT_EQ(v.x, INFINITY);
  EXPECT_EQ(v.y, -INFINITY);
  EXPECT_TRUE(std::isnan(v.z));
}

TEST(Vector3, AnglesAndRotation) {
  EXPECT_EQ(V(0, 1, 0).GetDegree(), 90.0f);
  EXPECT_EQ(V(-1, 0, 0).GetDegree(), 180.0f);
  EXPECT_EQ(V(1, 1, 0).GetDegree(), 45.0f);
  EXPECT_EQ(V(0, 0, 5).GetRadian(), 0.0f);
  EXPECT_FLOAT_EQ(V(0, -2, 0).GetRadian(), -1.5707964f);

  SqVector3 v = V(1, 0, 7);
  v.RotateByDegree(90);
  ExpectNear(v, 0, 1, 7);
  EXPECT_NE(v.x, 0.0f);  // the float cosine of pi/2 is not 0
  v = V(2, 0, 0);
  v.RotateByRadian(3.14159265f);
  ExpectNear(v, -2, 0, 0);
}

TEST(Vector3, SetCopiesOnlyTheCoordinates) {
  Torvan::SqIndexVector3 target;
  target.index = 9;
  target.Set(V(1, 2, 3));
  ExpectNear(target, 1, 2, 3);
  EXPECT_EQ(target.index, 9);
  ExpectNear(V(1, 2, 3).Add(V(10, 20, 30)), 11, 22, 33);
  ExpectNear(V(1, 2, 3).Sub(V(10, 20, 30)), -9, -18, -27);
}

}  // namespace
