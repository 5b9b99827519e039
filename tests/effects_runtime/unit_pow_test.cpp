#include "effects/runtime/core/unit_pow.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "effects/runtime/core/easing.h"

namespace {

// Distance in representable floats between two finite non-negative floats.
std::int64_t UlpDistance(float a, float b) {
  return std::llabs(std::int64_t(std::bit_cast<std::uint32_t>(a)) -
                    std::int64_t(std::bit_cast<std::uint32_t>(b)));
}

// Every exponent a shape byte gives curves 1 and 2, both sides of where the shapes' way (1/256 to 8) meets
// the wide one, and the largest exponent the inline paths take.
std::vector<float> Exponents() {
  std::vector<float> ys;
  for (int shape = 0; shape < 256; ++shape) ys.push_back(Ov::ShapeFromByte(std::uint8_t(shape), 1));
  ys.insert(ys.end(), {1e-6f, std::nextafter(0.00390625f, 0.0f), 0.00390625f, 0.5f, 1.0f, 2.0f, 3.0f, 8.0f,
                       std::nextafter(8.0f, 9.0f), 95.0f, 127.99999f, 128.0f});
  return ys;
}

TEST(UnitPow, WithinOneUlpOfThePowerOverEveryBaseAndShapeExponent) {
  // Bases stepped through the bit patterns from the smallest normal float to 1, so every binade and
  // every table cell is met, from a start that moves with the exponent so that each meets other bases;
  // the reference is the double power rounded once.
  std::int64_t checked = 0;
  std::int64_t offCorrect = 0;
  std::uint32_t start = 0x00800000u;
  for (const float y : Exponents()) {
    start = 0x00800000u + (start + 7919u) % 65519u;
    for (std::uint32_t bits = start; bits <= 0x3f800000u; bits += 65519u) {
      const float x = std::bit_cast<float>(bits);
      const float got = Ov::PowUnit(x, y);
      const float correct = float(std::pow(double(x), double(y)));
      ASSERT_LE(UlpDistance(got, correct), 1) << x << "^" << y;
      ASSERT_LE(UlpDistance(got, std::pow(x, y)), 1) << x << "^" << y;
      offCorrect += got != correct;
      ++checked;
    }
  }
  // One ulp off happens only where the true power lies next to a rounding midpoint.
  EXPECT_LT(offCorrect * 1000, checked) << offCorrect << " of " << checked;
}

TEST(UnitPow, EndsAndExactPowers) {
  for (const float y : Exponents()) {
    EXPECT_EQ(Ov::PowUnit(1.0f, y), 1.0f) << y;
    EXPECT_EQ(Ov::PowUnit(0.0f, y), y == 0.0f ? 1.0f : 0.0f) << y;
  }
  for (const float x : {0.0f, 1e-30f, 0.3f, 1.0f}) EXPECT_EQ(Ov::PowUnit(x, 0.0f), 1.0f) << x;
  // x^1 is x; x^2 and x^0.5 agree with the correctly rounded square and root within an ulp.
  for (std::uint32_t bits = 0x00800000u; bits <= 0x3f800000u; bits += 1048573u) {
    const float x = std::bit_cast<float>(bits);
    EXPECT_EQ(Ov::PowUnit(x, 1.0f), x);
    EXPECT_LE(UlpDistance(Ov::PowUnit(x, 2.0f), x * x), 1) << x;
    EXPECT_LE(UlpDistance(Ov::PowUnit(x, 0.5f), std::sqrt(x)), 1) << x;
  }
  // Far below the smallest float the power is 0, past the bottom of the exponent table too.
  EXPECT_EQ(Ov::PowUnit(1e-30f, 128.0f), 0.0f);
  EXPECT_EQ(Ov::PowUnit(std::numeric_limits<float>::min(), 100.0f), 0.0f);
}

TEST(UnitPow, OutsideItsRangeAnswersStdPow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
  } const cases[] = {
      {0.5f, -2.0f}, {0.5f, 200.0f}, {0.5f, -0.0f}, {1e-40f, 0.5f}, {1.5f, 2.0f},
      {-0.5f, 2.0f}, {-0.5f, 0.5f},  {nan, 2.0f},   {0.5f, nan},    {0.0f, -1.0f},
  };
  for (const Case& c : cases) {
    const float want = std::pow(c.x, c.y);
    const float got = Ov::PowUnit(c.x, c.y);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << c.x << "^" << c.y;
    } else {
      EXPECT_EQ(got, want) << c.x << "^" << c.y;
    }
  }
}

TEST(UnitPow, PowerTracksStepThroughTheCurve) {
  // A repeating power-in and power-out track at every step of two passes gives the blend of std::pow's
  // weight within an ulp of the weight.
  for (const std::uint8_t mode : {Ov::cEasingBase::kPowerIn, Ov::cEasingBase::kPowerOut}) {
    Ov::cEasing<float> track;
    const float shape = Ov::ShapeFromByte(63, mode);
    track.setTrack(37.0f, Ov::cEasingBase::kRepeat, mode, shape, 0.0f, 1000.0f);
    for (int step = 0; step < 74; ++step) {
      const float e = track.elapsed;
      track.advance(1.0f);
      const float q = mode == Ov::cEasingBase::kPowerIn ? e / 37.0f : (37.0f - e) / 37.0f;
      const float power = std::pow(q, shape);
      const float w = mode == Ov::cEasingBase::kPowerIn ? 1.0f - power : power;
      EXPECT_NEAR(track.currentValue, 1000.0f + (0.0f - 1000.0f) * w, 1000.0f * 2e-7f + 1e-4f)
          << int(mode) << " at " << e;
    }
  }
}

}  // namespace
