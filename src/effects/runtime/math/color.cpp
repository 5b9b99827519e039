#include "effects/runtime/math/color.h"

#include <algorithm>
#include <cmath>

namespace Ov {
namespace {

// The four channels as floats, in the order the word holds them from its low byte: blue, green, red,
// alpha. Loops over them compile to one vector operation.
struct Channels {
  float c[4];
};

Channels Unpack(Color color) {
  Channels out;
  for (int i = 0; i < 4; ++i) out.c[i] = float((color.argb >> (8 * i)) & 0xFF);
  return out;
}

Color PackSaturated(const Channels& in) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= std::uint32_t(std::clamp(in.c[i], 0.0f, 255.0f)) << (8 * i);
  return Color(word);
}

std::uint8_t ClampedByte(float value) { return std::uint8_t(std::clamp(value, 0.0f, 255.0f)); }

}  // namespace

Color EasingBlend(const Color& a, const Color& b, float w) {
  const Channels from = Unpack(a);
  const Channels to = Unpack(b);
  Channels out;
  for (int i = 0; i < 4; ++i) out.c[i] = to.c[i] + (from.c[i] - to.c[i]) * w;
  return PackSaturated(out);
}

Color EasingScaled(const Color& c, float k) {
  Channels channels = Unpack(c);
  for (int i = 0; i < 3; ++i) channels.c[i] *= k;
  return PackSaturated(channels);
}

Hsv RgbToHsv(Color c) {
  const int r = c.r(), g = c.g(), b = c.b();
  const int high = std::max({r, g, b});
  const int low = std::min({r, g, b});
  const int d = high - low;
  Hsv out;
  out.value = std::uint8_t(high);
  out.saturation = high == 0 ? 0 : std::uint8_t(float(d) / float(high) * 255.0f);
  out.alpha = c.a();
  if (d == 0) return out;
  int degrees;
  if (high == r) {
    degrees = ((g - b) * 60 / d + 360) % 360;
  } else if (high == g) {
    degrees = (b - r) * 60 / d + 120;
  } else {
    degrees = (r - g) * 60 / d + 240;
  }
  out.hue = std::uint8_t(float(degrees) / 360.0f * 256.0f);
  return out;
}

Color HsvToRgb(const Hsv& hsv) {
  const float v = float(hsv.value) / 255.0f;
  const float s = float(hsv.saturation) / 255.0f;
  const float h = float(hsv.hue) / 255.0f * 359.9999f / 60.0f;
  const float sector = std::floor(h);
  const float f = h - sector;
  const float m = 255.0f * v;
  const float p = 255.0f * v * (1.0f - s);
  const float q = 255.0f * v * (1.0f - f * s);
  const float t = 255.0f * v * (1.0f - (1.0f - f) * s);
  float rgb[3];
  if (h < 1.0f) {
    rgb[0] = m, rgb[1] = t, rgb[2] = p;
  } else if (h < 2.0f) {
    rgb[0] = q, rgb[1] = m, rgb[2] = p;
  } else if (h < 3.0f) {
    rgb[0] = p, rgb[1] = m, rgb[2] = t;
  } else if (h < 4.0f) {
    rgb[0] = p, rgb[1] = q, rgb[2] = m;
  } else if (h < 5.0f) {
    rgb[0] = t, rgb[1] = p, rgb[2] = m;
  } else {
    rgb[0] = m, rgb[1] = p, rgb[2] = q;
  }
  return Color::FromBytes(hsv.alpha, ClampedByte(rgb[0]), ClampedByte(rgb[1]), ClampedByte(rgb[2]));
}

Color ShiftHue(Color c, std::uint8_t shift) {
  if (shift == 0) return c;
  Hsv hsv = RgbToHsv(c);
  hsv.hue = std::uint8_t(hsv.hue + shift);
  return HsvToRgb(hsv);
}

}  // namespace Ov
