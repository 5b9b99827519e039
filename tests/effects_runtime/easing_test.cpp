#include "effects/runtime/core/easing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/runtime/core/timer.h"

namespace {

struct CurveCase {
  const char* what;
  std::uint8_t mode;
  float param;  // as given to set()
  float elapsed;
  float duration;
  float expected;  // between a = 0 and b = 100
};

class EasingCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(EasingCurveTest, CalcAnswersTheCurveValue) {
  const CurveCase& c = GetParam();
  Ov::cEasing<float> easing;
  easing.set(Ov::cEasingBase::kOnce, c.mode, c.param, c.duration);
  if (c.mode == Ov::cEasingBase::kAccelerateCruiseDecelerate) easing.curveParam = c.param;  // as given
  easing.elapsed = c.elapsed;
  const float a = 0.0f;
  const float b = 100.0f;
  float out = -1.0f;
  easing.calc(&out, &a, &b);
  EXPECT_NEAR(out, c.expected, 1e-3f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Curves, EasingCurveTest,
    ::testing::Values(
        CurveCase{"zero duration answers the start", 0, 0.0f, 5.0f, 0.0f, 0.0f},
        CurveCase{"at the duration the end", 2, 2.0f, 10.0f, 10.0f, 100.0f},
        CurveCase{"linear", 0, 0.0f, 2.5f, 10.0f, 25.0f}, CurveCase{"power in", 1, 2.0f, 5.0f, 10.0f, 25.0f},
        CurveCase{"power out", 2, 2.0f, 5.0f, 10.0f, 75.0f},
        // duration 20, acceleration time 10: quadratic to the midpoint, mirrored after it
        CurveCase{"accelerate, quarter", 3, 10.0f, 5.0f, 20.0f, 12.5f},
        CurveCase{"accelerate, midpoint", 3, 10.0f, 10.0f, 20.0f, 50.0f},
        CurveCase{"accelerate, three quarters", 3, 10.0f, 15.0f, 20.0f, 87.5f},
        // p = 2n and p > 2n take p = n instead of dividing by zero or turning the curve round
        CurveCase{"p = 2n", 3, 20.0f, 5.0f, 20.0f, 12.5f}, CurveCase{"p > 2n", 3, 30.0f, 15.0f, 20.0f, 87.5f},
        CurveCase{"p = 2n, duration 9", 3, 8.0f, 2.0f, 9.0f, 100.0f * 4.0f / (2.0f * 4.0f * 4.0f)},
        CurveCase{"accelerate with a cruise", 3, 4.0f, 10.0f, 20.0f, 50.0f},
        CurveCase{"accelerate with a cruise, before the midpoint", 3, 4.0f, 8.0f, 20.0f,
                  50.0f - 100.0f * 2.0f / 16.0f},
        CurveCase{"bezier, control at a third is linear", 4, 1.0f / 3.0f, 3.0f, 10.0f, 30.0f},
        CurveCase{"bezier, control 0", 4, 0.0f, 5.0f, 10.0f, 50.0f},
        CurveCase{"back in", 5, -1.0f, 5.0f, 10.0f,
                  100.0f * (1.0f - (0.25f * (-0.5f * 2.70158f + 1.70158f) + 1.0f))},
        CurveCase{"back out", 5, 1.0f, 5.0f, 10.0f, 100.0f * (1.0f - 0.25f * (0.5f * 2.70158f - 1.70158f))},
        CurveCase{"back in-out, middle", 5, 0.0f, 5.0f, 10.0f, 50.0f},
        CurveCase{"elastic out near the start", 6, 1.0f, 0.00001f, 10.0f, 0.0f},
        // r = 0.25: sin(0.15 x 2 pi / 0.4) x 2^-2.5 + 1 = 1.125, an overshoot past the start
        CurveCase{"elastic in, overshoot", 6, -1.0f, 7.5f, 10.0f, -12.5f},
        CurveCase{"bounce in, middle", 7, -1.0f, 5.0f, 10.0f,
                  100.0f * (1.0f - (7.5625f * 0.0020661f + 0.75f))},
        CurveCase{"bounce in-out, middle", 7, 0.0f, 5.0f, 10.0f, 50.0f},
        CurveCase{"unknown mode leaves the output", 8, 0.0f, 5.0f, 10.0f, -1.0f}));

TEST(Easing, SetPicksTheVariantFromTheParamSign) {
  Ov::cEasing<float> easing;
  const std::pair<float, std::uint8_t> cases[] = {
      {0.5f, Ov::cEasingBase::kOut}, {-2.0f, Ov::cEasingBase::kIn}, {0.0f, Ov::cEasingBase::kInOut}};
  for (const auto& [param, variant] : cases) {
    easing.set(Ov::cEasingBase::kOnce, Ov::cEasingBase::kElastic, param, 10.0f);
    EXPECT_EQ(easing.variant(), variant) << param;
    EXPECT_EQ(easing.elapsed, 0.0f);
  }
  easing.set(Ov::cEasingBase::kOnce, Ov::cEasingBase::kPowerIn, -2.0f, 10.0f);
  EXPECT_EQ(easing.curveParam, -2.0f);
}

Ov::cEasing<float> Linear(std::uint8_t loop, float from, float to, float duration) {
  Ov::cEasing<float> easing;
  easing.set(loop, Ov::cEasingBase::kLinear, 0.0f, duration);
  easing.fromValue = from;
  easing.toValue = to;
  easing.currentValue = from;
  return easing;
}

TEST(Easing, OnceEndsExactlyOnTheEndValue) {
  auto easing = Linear(Ov::cEasingBase::kOnce, 1.0f, 0.3f, 3.0f);
  const float expected[] = {1.0f, 1.0f - 0.7f / 3.0f, 1.0f - 1.4f / 3.0f, 0.3f};
  for (float value : expected) {
    EXPECT_EQ(easing.loop, Ov::cEasingBase::kOnce);  // still active at the duration itself
    easing.advance(1.0f);
    EXPECT_NEAR(easing.currentValue, value, 1e-6f);
  }
  easing.advance(1.0f);  // passing the duration ends it on the end value exactly
  EXPECT_EQ(easing.loop, Ov::cEasingBase::kInactive);
  EXPECT_EQ(easing.currentValue, 0.3f);
  easing.advance(1.0f);
  EXPECT_EQ(easing.currentValue, 0.3f);
}

TEST(Easing, RepeatWrapsAndBackAndForthSwapsAtZero) {
  auto repeat = Linear(Ov::cEasingBase::kRepeat, 0.0f, 10.0f, 4.0f);
  for (int i = 0; i < 5; ++i) repeat.advance(1.5f);  // 7.5 passes 4: elapsed 7.5 - 4
  EXPECT_FLOAT_EQ(repeat.elapsed, 3.5f);
  EXPECT_EQ(repeat.loop, Ov::cEasingBase::kRepeat);

  auto swing = Linear(Ov::cEasingBase::kBackAndForth, 0.0f, 10.0f, 4.0f);
  for (int i = 0; i < 3; ++i) swing.advance(1.5f);  // 4.5 passes 4
  EXPECT_EQ(swing.elapsed, 0.0f);
  EXPECT_EQ(swing.fromValue, 10.0f);
  EXPECT_EQ(swing.toValue, 0.0f);
  swing.advance(1.0f);
  EXPECT_EQ(swing.currentValue, 10.0f);
  swing.advance(1.0f);
  EXPECT_FLOAT_EQ(swing.currentValue, 7.5f);
}

TEST(Easing, AdvanceGivesModeThreeHalfTheDurationToAccelerate) {
  Ov::cEasing<float> easing;
  easing.set(Ov::cEasingBase::kOnce, Ov::cEasingBase::kAccelerateCruiseDecelerate, 0.0f, 20.0f);
  easing.toValue = 100.0f;
  const float expected[] = {0.0f, 0.5f, 2.0f, 4.5f};  // k = 50 / (10 x 10)
  for (float value : expected) {
    easing.advance(1.0f);
    EXPECT_FLOAT_EQ(easing.currentValue, value);
  }
  EXPECT_EQ(easing.curveParam, 10.0f);
}

// A step works the linear and power curves out inline and the rest through the general path; either
// way the value it writes is calc's at the same time, for every curve, loop and end.
TEST(Easing, AdvanceWritesWhatCalcAnswers) {
  struct Case {
    std::uint8_t mode;
    float param;
    float duration;
  };
  const Case cases[] = {{0, 0.0f, 7.0f},  {1, 1.9764706f, 7.0f}, {2, 1.9764706f, 7.0f}, {1, 0.0f, 5.0f},
                        {2, 95.0f, 9.0f}, {1, -2.0f, 6.0f},      {3, 0.0f, 8.0f},       {4, 0.4f, 7.0f},
                        {5, 1.0f, 7.0f},  {6, -1.0f, 7.0f},      {7, 0.0f, 7.0f},       {2, 2.0f, 0.0f}};
  for (const Case& c : cases) {
    for (std::uint8_t loop :
         {Ov::cEasingBase::kOnce, Ov::cEasingBase::kRepeat, Ov::cEasingBase::kBackAndForth}) {
      Ov::cEasing<float> stepped;
      stepped.setTrack(c.duration, loop, c.mode, c.param, 3.0f, -5.0f);
      for (int step = 0; step < 20 && stepped.loop != Ov::cEasingBase::kInactive; ++step) {
        Ov::cEasing<float> reference = stepped;
        reference.prepareStep();
        float expected = reference.currentValue;
        reference.calc(&expected, &reference.fromValue, &reference.toValue);
        const float elapsed = stepped.elapsed;
        stepped.advance(0.75f);
        if (loop == Ov::cEasingBase::kOnce && stepped.loop == Ov::cEasingBase::kInactive) {
          EXPECT_EQ(stepped.currentValue, -5.0f);  // a once-track ends on its end value
          continue;
        }
        EXPECT_EQ(stepped.currentValue, expected)
            << "mode " << int(c.mode) << " loop " << int(loop) << " at " << elapsed;
      }
    }
  }
}

TEST(Easing, ScaleMultipliesAllThreeValues) {
  auto easing = Linear(Ov::cEasingBase::kOnce, 2.0f, 4.0f, 4.0f);
  easing.currentValue = 3.0f;
  easing.scale(0.5f);
  EXPECT_EQ(easing.currentValue, 1.5f);
  EXPECT_EQ(easing.fromValue, 1.0f);
  EXPECT_EQ(easing.toValue, 2.0f);
}

TEST(Timer, DeltaIsOneFrameUntilTicksAreGiven) {
  Ov::sTimer timer;
  EXPECT_EQ(Ov::sTimer::Instance(), &timer);
  EXPECT_EQ(timer.frameDelta(), 1.0f);
  timer.fixedDelta = 2.0f;
  EXPECT_EQ(timer.frameDelta(), 1.0f);  // no counter frequency: the rule stops at its first step
}

TEST(Timer, MeasuredDeltaIsAtMostThreeFrames) {
  struct Case {
    std::int64_t ticks;
    float delta;
  };
  for (const Case& c : {Case{1000000, 3.0f}, Case{20000, 1.2f}, Case{16667, 1.0f}}) {
    Ov::sTimer timer;
    timer.setFrequency(1e6);
    timer.setTicks(5, 5 + c.ticks);
    EXPECT_FLOAT_EQ(timer.frameDelta(), c.delta) << c.ticks;
    timer.setTicks(0, 10 * c.ticks);  // worked out once, kept
    EXPECT_FLOAT_EQ(timer.frameDelta(), c.delta) << c.ticks;
  }
  Ov::sTimer fixed;
  fixed.setFrequency(1e6);
  fixed.fixedDelta = 0.5f;
  EXPECT_EQ(fixed.frameDelta(), 0.5f);
  EXPECT_EQ(Ov::sTimer::Instance(), &fixed);
}

}  // namespace
