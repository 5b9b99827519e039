#pragma once

// What the screen kinds' draws share: the screen size with its defaults, and the colour of a draw after
// hue shift and fade.

#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/math/color.h"

namespace Ov {

// The graphics screen size in pixels, 1920 x 1080 where it is 0 or there is no graphics.
struct cScreenExtent {
  float width;
  float height;
};
cScreenExtent ScreenExtent();

// c with the group's hue shift, its alpha times `fade`, limited to 0..255 and truncated.
Color FadedColor(const tEftBase& task, Color c, float fade);
// c with the group's hue shift only.
Color ShiftedColor(const tEftBase& task, Color c);

}  // namespace Ov
