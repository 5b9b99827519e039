#pragma once

// A colour blended byte by byte from one colour towards another, as Color::lerp blends, with the two
// ends unpacked once: the ribbons of the spark kinds take one blend a point.

#include <cstdint>

#include "effects/runtime/math/color.h"

namespace Ov {

class cColorRamp {
 public:
  cColorRamp(Color from, Color to) {
    for (int i = 0; i < 4; ++i) {
      from_[i] = float((from.argb >> (8 * i)) & 0xFFu);
      delta_[i] = float((to.argb >> (8 * i)) & 0xFFu) - from_[i];
    }
  }
  // Each byte from + (to - from) t, truncated; t in [0, 1].
  Color at(float t) const {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= (std::uint32_t(from_[i] + delta_[i] * t) & 0xFFu) << (8 * i);
    return Color(word);
  }

 private:
  float from_[4];
  float delta_[4];
};

}  // namespace Ov
