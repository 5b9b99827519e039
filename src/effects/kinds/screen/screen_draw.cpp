#include "effects/kinds/screen/screen_draw.h"

#include <algorithm>

#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

cScreenExtent ScreenExtent() {
  const sGraphics* graphics = sGraphics::Instance();
  return {graphics && graphics->screenWidth ? float(graphics->screenWidth) : 1920.0f,
          graphics && graphics->screenHeight ? float(graphics->screenHeight) : 1080.0f};
}

Color ShiftedColor(const tEftBase& task, Color c) {
  return task.group ? ShiftHue(c, task.group->header.hueShift) : c;
}

Color FadedColor(const tEftBase& task, Color c, float fade) {
  const Color shifted = ShiftedColor(task, c);
  const float alpha = std::clamp(float(shifted.a()) * fade, 0.0f, 255.0f);
  return Color((shifted.argb & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24));
}

}  // namespace Ov
