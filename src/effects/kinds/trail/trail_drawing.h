#pragma once

// What the trail kinds share when they draw: the colour of a trail point, the pixel a point falls on,
// the current camera's view direction, and the draw of vertices through the temporary buffers.

#include <cstdint>
#include <optional>

#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/performance_counter.h"
#include "effects/runtime/math/color.h"

namespace Halvex {
class CInputLayoutData;
}

namespace Ov {

class cGraphicsResources;

// `from` blended towards `to` by t, hue-shifted by the definition's shift, alpha times `alpha`, limited
// to 0..255 and truncated.
Color TrailColor(Color from, Color to, float t, std::uint8_t hueShift, float alpha);

// The current effects camera's viewing direction; +z without a camera.
Vec3 CurrentViewDir();

// p on the screen in pixels of the graphics' screen size.
Vec2 ScreenPixel(const tEftBase& task, const Vec3& p);

// Times a render on the draw counter of the task's scheduler layer, when it has one.
class cScopedRenderTiming {
 public:
  explicit cScopedRenderTiming(const Task& task);

 private:
  std::optional<cScopedPerformance> timing_;
};

// The graphics resources effects draw with, or null when the engine draws nothing.
cGraphicsResources* DrawResources();

}  // namespace Ov
