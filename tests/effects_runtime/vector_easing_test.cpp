// Vector tracks, shape bytes and the vector and matrix operations the effect kinds share.

#include <gtest/gtest.h>

#include <cmath>

#include "effects/runtime/core/easing.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace {

using Ov::cEasingBase;
using Ov::Matrix;
using Ov::Vec3;

void ExpectVecNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(ShapeFromByte, ValuesByCurve) {
  struct Case {
    std::uint8_t shape, curve;
    float value;
  };
  const Case cases[] = {
      {0, 3, -1.0f},        {8, 3, 0.2509804f},  {255, 4, 1.0f},        {0, 4, 0.0f},
      {0, 5, -1.0f},        {1, 6, 1.0f},        {2, 7, 0.0f},          {63, 1, 1.9764706f},
      {63, 4, 0.24705882f}, {95, 2, 2.9803922f}, {63, 200, 1.9764706f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Ov::ShapeFromByte(c.shape, c.curve), c.value) << int(c.shape) << "/" << int(c.curve);
}

TEST(VectorEasing, EachComponentFollowsTheCurve) {
  Ov::cEasing<Vec3> track;
  EXPECT_EQ(track.loop, cEasingBase::kInactive);
  EXPECT_EQ(track.curveParam, 2.0f);
  track.setTrack(4.0f, cEasingBase::kOnce, cEasingBase::kPowerIn, 2.0f, {0, 10, -8}, {4, 2, 8});
  ExpectVecNear(track.currentValue, {0, 10, -8});
  track.advance(1.0f);
  track.advance(1.0f);  // the value at elapsed 1: t^2 = 1/16 of the way
  ExpectVecNear(track.currentValue, {0.25f, 9.5f, -7.0f});
  for (int i = 0; i < 4; ++i) track.advance(1.0f);
  EXPECT_EQ(track.currentValue, Vec3(4, 2, 8));  // past the end: exactly the end, and it stops
  EXPECT_EQ(track.loop, cEasingBase::kInactive);

  // Mode 3 takes at least half the duration to accelerate, whatever the parameter was.
  Ov::cEasing<Vec3> accelerate;
  accelerate.setTrack(20.0f, cEasingBase::kOnce, cEasingBase::kAccelerateCruiseDecelerate, -1.0f, {0, 0, 0},
                      {100, -100, 0});
  for (int i = 0; i < 3; ++i) accelerate.advance(1.0f);
  ExpectVecNear(accelerate.currentValue, {2, -2, 0});  // k = 50 / (10 x 10), e = 2

  track.scale(0.5f);
  EXPECT_EQ(track.toValue, Vec3(2, 1, 4));
}

TEST(VectorEasing, EqualEndsNeverMoveAndToAndFroSwaps) {
  for (std::uint8_t curve = 0; curve < 8; ++curve) {
    Ov::cEasing<Vec3> still;
    still.setTrack(10.0f, cEasingBase::kRepeat, curve, 1.0f, {3, 4, 5}, {3, 4, 5});
    for (int i = 0; i < 25; ++i) still.advance(1.0f);
    EXPECT_EQ(still.loop, cEasingBase::kInactive) << int(curve);
    EXPECT_EQ(still.currentValue, Vec3(3, 4, 5)) << int(curve);
  }

  Ov::cEasing<Vec3> swing;
  Ov::SetEasing(swing, 2.0f, cEasingBase::kBackAndForth, cEasingBase::kLinear, 0.0f);
  swing.setTrack(2.0f, cEasingBase::kBackAndForth, cEasingBase::kLinear, 0.0f, {0, 0, 0}, {2, 4, 6});
  for (int i = 0; i < 3; ++i) swing.advance(1.0f);  // elapsed 3 passes 2: back to 0, ends swapped
  EXPECT_EQ(swing.elapsed, 0.0f);
  EXPECT_EQ(swing.fromValue, Vec3(2, 4, 6));
  EXPECT_EQ(swing.toValue, Vec3(0, 0, 0));
  swing.advance(1.0f);
  swing.advance(1.0f);
  ExpectVecNear(swing.currentValue, {1, 2, 3});  // half way back
}

TEST(SetEasing, StoresTheVariantForBackElasticAndBounce) {
  Ov::cEasing<float> easing;
  struct Case {
    std::uint8_t curve;
    float shape;
    std::uint8_t variant;
  };
  for (const Case& c : {Case{5, -0.00001f, 0}, Case{6, 0.00001f, 1}, Case{7, 0.000001f, 2}}) {
    Ov::SetEasing(easing, 9.0f, cEasingBase::kRepeat, c.curve, c.shape);
    EXPECT_EQ(easing.variant(), c.variant) << int(c.curve);
    EXPECT_EQ(easing.duration, 9.0f);
    EXPECT_EQ(easing.loop, cEasingBase::kRepeat);
  }
  Ov::SetEasing(easing, 9.0f, cEasingBase::kOnce, 2, 1.5f);
  EXPECT_EQ(easing.curveParam, 1.5f);
}

TEST(VectorOps, AxesRowsAndTransforms) {
  const Vec3 v{1, -2, 3};
  const float axes[] = {1, -2, 3, 0, -1, 2, -3, 0};
  for (std::uint8_t code = 0; code < 8; ++code) EXPECT_EQ(Vec3::getAxis(v, code), axes[code]) << int(code);

  Matrix m = Brel::MatrixTranslation(10, 20, 30);
  m.m[0][0] = 2;
  EXPECT_EQ(v.transform(m), Vec3(12, 18, 33));
  EXPECT_EQ(v.transformNormal(m), Vec3(2, -2, 3));

  const Ov::Vec4 row3 = Matrix::getRow(m, 3);
  EXPECT_EQ(row3.x, 10);
  EXPECT_EQ(row3.w, 1);
  EXPECT_EQ(Matrix::getRow(m, 4).x, -2);
  EXPECT_EQ(Matrix::getRow(m, 7).w, 0);
  Matrix n;
  Matrix::copyRow(n, 1, m, 4);
  EXPECT_EQ(n.m[1][0], -2);
  Matrix::setRow(n, 9, {1, 1, 1, 1});  // no such row: nothing changes
  Matrix::copyRotation(n, m);
  EXPECT_EQ(n.m[0][0], 2);
  EXPECT_EQ(n.m[3][0], 0);

  EXPECT_EQ(Vec3::lerp({0, 0, 0}, {2, 4, 8}, 0.25f), Vec3(0.5f, 1, 2));
  EXPECT_EQ(Vec3(0, 0, 0).normalize(), Vec3());
  EXPECT_TRUE(std::isnan(Vec3(INFINITY, 0, 0).normalize().x));
  EXPECT_FLOAT_EQ(Vec3(1, 2, 2).distance({0, 0, 0}), 3.0f);
  Ov::Vec2 w{3, 4};
  w *= 2;
  EXPECT_EQ(w.lengthSq(), 100.0f);
}

TEST(VectorOps, SlerpAlongTheCircleAndAtParallels) {
  const Vec3 x{1, 0, 0};
  const Vec3 y{0, 1, 0};
  const float h = std::sqrt(0.5f);
  ExpectVecNear(Vec3::slerp(x, y, 0.5f), {h, h, 0});
  ExpectVecNear(Vec3::slerp(x, y, 0.0f), x);
  // Parallel and opposite vectors have no circle between them: the answer is b.
  EXPECT_EQ(Vec3::slerp(x, x, 0.3f), x);
  EXPECT_EQ(Vec3::slerp(x, {-1, 0, 0}, 0.3f), Vec3(-1, 0, 0));
  EXPECT_EQ(Vec3::slerp(x, {1.0f, 0.0001f, 0}, 0.5f), Vec3(1.0f, 0.0001f, 0));
}

TEST(VectorOps, RandomDirectionsAreUnitVectors) {
  Ov::cRandomPool pool(3, 0, 2);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(Ov::RandomDirection().length(), 1.0f, 1e-5f);
}

}  // namespace
