#pragma once

// The colour a geometry kind draws for a track's current colour: the definition's hue shift, then the
// alpha scaled by the task's fade, clamped to 0-255 and truncated.

#include <algorithm>
#include <cstdint>

#include "effects/runtime/math/color.h"

namespace Ov {

inline Color WithAlpha(Color c, float alpha) {
  return Color((c.argb & 0x00FFFFFFu) | (std::uint32_t(std::clamp(alpha, 0.0f, 255.0f)) << 24));
}

inline Color FadedColor(Color c, std::uint8_t hueShift, float fade) {
  if (hueShift != 0) c = ShiftHue(c, hueShift);
  return WithAlpha(c, float(c.a()) * fade);
}

}  // namespace Ov
