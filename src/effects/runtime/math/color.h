#pragma once

// Colours of the effects engine: a u32 0xAARRGGBB (in memory blue, green, red, alpha), blended byte by
// byte. Eased colour tracks (cEasing<Color>) blend all four channels with one curve weight and saturate
// each channel at 0 and 255, so overshooting curves cannot wrap. The hue shift of the effect kinds goes
// through a byte HSV form.

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Ov {

struct Color {
  std::uint32_t argb = 0;

  constexpr Color() = default;
  constexpr explicit Color(std::uint32_t value) : argb(value) {}
  static constexpr Color FromBytes(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color((std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b);
  }

  constexpr std::uint8_t a() const { return std::uint8_t(argb >> 24); }
  constexpr std::uint8_t r() const { return std::uint8_t(argb >> 16); }
  constexpr std::uint8_t g() const { return std::uint8_t(argb >> 8); }
  constexpr std::uint8_t b() const { return std::uint8_t(argb); }
  friend constexpr bool operator==(Color x, Color y) = default;

  // Each byte a + (b - a) t, truncated to its low 8 bits (far out-of-range values stay defined); t is not
  // clamped. Inline: the particle update blends a colour per particle.
  Color lerp(const Color& other, float t) const {
#if defined(__SSE2__)
    // The four bytes side by side, with the same float steps as the loop below.
    const __m128i zero = _mm_setzero_si128();
    auto lanes = [zero](std::uint32_t word) {
      const __m128i bytes = _mm_cvtsi32_si128(std::int32_t(word));
      return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
    };
    const __m128 a = lanes(argb), b = lanes(other.argb);
    __m128 v = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t)));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-2.0e9f)), _mm_set1_ps(2.0e9f));
    const __m128i words = _mm_and_si128(_mm_cvttps_epi32(v), _mm_set1_epi32(0xFF));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, zero), zero);
    return Color(std::uint32_t(_mm_cvtsi128_si32(packed)));
#else
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      const float a = float((argb >> (8 * i)) & 0xFF);
      const float b = float((other.argb >> (8 * i)) & 0xFF);
      word |= (std::uint32_t(std::int32_t(std::clamp(a + (b - a) * t, -2.0e9f, 2.0e9f))) & 0xFF) << (8 * i);
    }
    return Color(word);
#endif
  }
};

// Byte HSV with the alpha carried along. hue is degrees scaled to 0..255 (256 a full turn).
struct Hsv {
  std::uint8_t value = 0;
  std::uint8_t saturation = 0;
  std::uint8_t hue = 0;
  std::uint8_t alpha = 0;
};

Hsv RgbToHsv(Color c);
Color HsvToRgb(const Hsv& hsv);
// The kinds' hue shift: the hue byte moved by `shift` (mod 256). A shift of 0 answers c untouched.
Color ShiftHue(Color c, std::uint8_t shift);

// How eased colour tracks blend and scale (found by cEasing<Color> through its argument type):
// b + (a - b) w per channel, saturated and truncated; red, green and blue scaled by k, saturated and
// truncated, alpha kept.
Color EasingBlend(const Color& a, const Color& b, float w);
Color EasingScaled(const Color& c, float k);

}  // namespace Ov
