#pragma once

// A colour blended byte by byte from one colour towards another, as Color::lerp blends, with the two
// ends unpacked once: the ribbons of the spark kinds take one blend a point. The channels are kept in
// the order a vertex stores them, so a blend goes into a vertex without reordering its bytes.

#include <bit>
#include <cstdint>

#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/color.h"

namespace Ov {

class cColorRamp {
 public:
  cColorRamp(Color from, Color to) {
    for (int i = 0; i < 4; ++i) {
      from_[i] = float((from.argb >> kShift[i]) & 0xFFu);
      delta_[i] = float((to.argb >> kShift[i]) & 0xFFu) - from_[i];
    }
  }
  // Each byte from + (to - from) t, truncated; t in [0, 1].
  Color at(float t) const {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= channel(i, t) << kShift[i];
    return Color(word);
  }
  // The same colour with its bytes in a vertex's order, as a word (an array of words fills many lanes at
  // a time); AsVertexColor makes it the vertex's colour.
  std::uint32_t vertexWordAt(float t) const {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= channel(i, t) << (8 * i);
    return word;
  }
  // Channel i's start and span (red, green, blue, alpha), for blends many lanes wide.
  float start(int i) const { return from_[i]; }
  float span(int i) const { return delta_[i]; }
  static VertexColor AsVertexColor(std::uint32_t vertexWord) {
    static_assert(std::endian::native == std::endian::little);
    return std::bit_cast<VertexColor>(vertexWord);
  }

 private:
  // Where red, green, blue and alpha lie in a Color's word.
  static constexpr int kShift[4] = {16, 8, 0, 24};
  // In [0, 255] for t in [0, 1], so the signed conversion (which runs many lanes wide) truncates as the
  // unsigned one would.
  std::uint32_t channel(int i, float t) const {
    return std::uint32_t(std::int32_t(from_[i] + delta_[i] * t)) & 0xFFu;
  }

  float from_[4];  // red, green, blue, alpha
  float delta_[4];
};

}  // namespace Ov
