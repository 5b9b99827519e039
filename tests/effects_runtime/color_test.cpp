// Colours: eased colour tracks, the byte blend, the hue shift, one-shot curves, point rings and ranges.

#include "effects/runtime/math/color.h"

#include <gtest/gtest.h>

#include <limits>

#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/point_ring.h"
#include "effects/runtime/math/range_value.h"

namespace {

using Ov::cEasingBase;
using Ov::Color;

TEST(ColorEasing, OvershootingCurvesSaturateEachChannel) {
  // Back, in form: the weight rises above 1 near the start, so each channel would go below the start.
  Ov::cEasing<Color> track;
  track.setTrack(30.0f, cEasingBase::kOnce, cEasingBase::kBack, -1.0f, Color(0x00000000), Color(0xFFFFFFFF));
  bool sawBlack = false;
  int previous = 0;
  for (int i = 0; i < 32; ++i) {
    track.advance(1.0f);
    const Color c = track.currentValue;
    // All four channels move together. Clamped, the curve only rises; a channel that wrapped below 0
    // would jump up and come down again.
    EXPECT_EQ(c.a(), c.r());
    EXPECT_EQ(c.g(), c.b());
    EXPECT_GE(c.r(), previous) << i;
    sawBlack |= c.argb == 0 && i > 0;
    previous = c.r();
  }
  EXPECT_TRUE(sawBlack);  // the overshoot was there, clamped at 0
  EXPECT_EQ(track.currentValue, Color(0xFFFFFFFF));
  EXPECT_EQ(track.loop, cEasingBase::kInactive);

  // Elastic out overshoots past the end: clamped at 255.
  Ov::cEasing<Color> elastic;
  elastic.setTrack(20.0f, cEasingBase::kOnce, cEasingBase::kElastic, 1.0f, Color(0x80000000),
                   Color(0x80F0F0F0));
  float w = 0.0f;
  for (elastic.elapsed = 0.0f; elastic.elapsed < 20.0f && w > -0.07f; elastic.elapsed += 0.25f) {
    ASSERT_TRUE(elastic.startWeight(&w));
  }
  elastic.elapsed -= 0.25f;
  ASSERT_LT(w, -0.07f);  // 0xF0 x 1.07 is past 255
  elastic.calc(&elastic.currentValue, &elastic.fromValue, &elastic.toValue);
  EXPECT_EQ(elastic.currentValue, Color(0x80FFFFFF)) << elastic.elapsed;
}

TEST(ColorEasing, BlendsChannelsWithOneWeight) {
  Ov::cEasing<Color> track;
  track.setTrack(4.0f, cEasingBase::kRepeat, cEasingBase::kLinear, 0.0f, Color::FromBytes(0, 100, 200, 40),
                 Color::FromBytes(200, 0, 0, 240));
  track.advance(1.0f);
  EXPECT_EQ(track.currentValue, Color::FromBytes(0, 100, 200, 40));
  track.advance(1.0f);  // a quarter of the way
  EXPECT_EQ(track.currentValue, Color::FromBytes(50, 75, 150, 90));
  // Zero duration gives the start; at the duration the end.
  Color out;
  track.duration = 0.0f;
  track.calc(&out, &track.fromValue, &track.toValue);
  EXPECT_EQ(out, track.fromValue);
  track.duration = 4.0f;
  track.elapsed = 4.0f;
  track.calc(&out, &track.fromValue, &track.toValue);
  EXPECT_EQ(out, track.toValue);
}

TEST(ColorEasing, ScaleSaturatesColourAndKeepsAlpha) {
  Ov::cEasing<Color> track;
  track.setTrack(4.0f, cEasingBase::kOnce, cEasingBase::kLinear, 0.0f, Color(0x80808080), Color(0x80402010));
  track.scale(2.0f);
  EXPECT_EQ(track.currentValue, Color(0x80FFFFFF));
  EXPECT_EQ(track.fromValue, Color(0x80FFFFFF));
  EXPECT_EQ(track.toValue, Color(0x80804020));
  track.scale(0.3f);
  EXPECT_EQ(track.toValue, Color(0x80261309));  // 128 x 0.3 = 38.4, 64 x 0.3 = 19.2, 32 x 0.3 = 9.6
}

TEST(Color, LerpTruncatesEachByte) {
  EXPECT_EQ(Color(0).lerp(Color(0xFFFFFFFF), 0.5f), Color(0x7F7F7F7F));
  EXPECT_EQ(Color(0x10203040).lerp(Color(0x10203040), 0.7f), Color(0x10203040));
  EXPECT_EQ(Color(0x00FF0000).lerp(Color(0x0000FF00), 0.25f), Color(0x00BF3F00));
  // t is not clamped: 100 + 2 x 100 = 300 keeps its low byte.
  EXPECT_EQ(Color(0x64).lerp(Color(0xC8), 2.0f), Color(300 & 0xFF));
  // Far out of range a byte saturates at +-2e9 before truncation: 2e9 = 0x77359400, -2e9 ends in 0x00.
  EXPECT_EQ(Color(0x00FF00FF).lerp(Color(0xFF00FF00), 1.0e12f), Color(0x00000000));
  EXPECT_EQ(Color(0x01020304).lerp(Color(0x02040608), 1.0e30f), Color(0x00000000));
  EXPECT_EQ(Color(0x01020304).lerp(Color(0x01020304), std::numeric_limits<float>::infinity()), Color(0));
  // A NaN weight gives 0 in every byte, whatever the ends.
  EXPECT_EQ(Color(0xFFFFFFFF).lerp(Color(0x80808080), std::numeric_limits<float>::quiet_NaN()), Color(0));
}

TEST(HueShift, GoesThroughByteHsv) {
  const Ov::Hsv red = Ov::RgbToHsv(Color(0xFFFF0000));
  EXPECT_EQ(red.value, 255);
  EXPECT_EQ(red.saturation, 255);
  EXPECT_EQ(red.hue, 0);
  EXPECT_EQ(red.alpha, 255);
  EXPECT_EQ(Ov::ShiftHue(Color(0xFFFF0000), 128), Color::FromBytes(255, 0, 252, 255));
  EXPECT_EQ(Ov::ShiftHue(Color(0x12345678), 0), Color(0x12345678));

  struct Case {
    Color in;
    std::uint8_t value, saturation, hue;
  };
  const Case cases[] = {
      {Color(0xFF00FF00), 255, 255, 85},   // green: 120 degrees
      {Color(0xFF0000FF), 255, 255, 170},  // blue: 240
      {Color(0xFFFF00FF), 255, 255, 213},  // magenta: (0 - 255) x 60 / 255 + 360 = 300
      {Color(0x80808080), 128, 0, 0},      // grey has no hue
      {Color(0x00000000), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Ov::Hsv hsv = Ov::RgbToHsv(c.in);
    EXPECT_EQ(hsv.value, c.value) << std::hex << c.in.argb;
    EXPECT_EQ(hsv.saturation, c.saturation) << std::hex << c.in.argb;
    EXPECT_EQ(hsv.hue, c.hue) << std::hex << c.in.argb;
  }
  // Back from HSV: grey keeps its value, alpha is carried.
  EXPECT_EQ(Ov::HsvToRgb({128, 0, 77, 9}), Color::FromBytes(9, 128, 128, 128));
}

TEST(EaseOnce, EvaluatesACurveAtATime) {
  EXPECT_FLOAT_EQ(Ov::EaseOnce(0, 10.0f, 2.5f, 2.0f, 0.0f, 1.0f), 0.25f);
  EXPECT_FLOAT_EQ(Ov::EaseOnce(0, 10.0f, 12.0f, 2.0f, 0.0f, 1.0f), 1.0f);  // held at the end
  EXPECT_FLOAT_EQ(Ov::EaseOnce(1, 10.0f, 5.0f, 2.0f, 0.0f, 8.0f), 2.0f);
  EXPECT_FLOAT_EQ(Ov::EaseOnce(3, 20.0f, 5.0f, 0.0f, 0.0f, 100.0f), 12.5f);  // shape raised to 10
  EXPECT_FLOAT_EQ(Ov::EaseOnce(2, 10.0f, 5.0f, 2.0f, 3.0f, 3.0f), 3.0f);
}

TEST(PointRing, CapacityIsAPowerOfTwoAndTheHeadWraps) {
  struct Case {
    unsigned count;
    std::uint8_t capacity;
  };
  for (const Case& c : {Case{1, 1}, Case{5, 8}, Case{8, 8}, Case{128, 128}, Case{0, 1}, Case{200, 128}}) {
    EXPECT_EQ(Ov::PointRing(c.count).capacity, c.capacity) << c.count;
  }
  Ov::PointRing ring(5);
  for (unsigned i = 0; i < 8; ++i) ring.points[i] = {float(i), 0, 0};
  EXPECT_EQ(ring.at(3).x, 3.0f);
  ring.stepBack();  // from 0 to the last slot
  EXPECT_EQ(ring.head, 7);
  EXPECT_EQ(ring.at(0).x, 7.0f);
  EXPECT_EQ(ring.at(1).x, 0.0f);
  ring.at(0) = {42, 0, 0};
  ring.stepBack();
  EXPECT_EQ(ring.at(1).x, 42.0f);
  EXPECT_EQ(ring.at(10).x, 0.0f);  // wraps by the mask
}

TEST(RangeValue, HoldsAPair) {
  const Ov::cRangeValue<Color> colors(Color(1), Color(2));
  Ov::cRangeValue<float> widths;
  widths = Ov::cRangeValue<float>(0.5f, 2.0f);
  EXPECT_EQ(colors.second, Color(2));
  EXPECT_EQ(widths.first, 0.5f);
}

}  // namespace
