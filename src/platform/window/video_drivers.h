#pragma once

namespace vemra::platform {

// Chooses SDL's "offscreen" video driver and "dummy" audio driver when the process has no display
// (neither DISPLAY nor WAYLAND_DISPLAY is set), so tests and CI run without a window system. A driver
// the user named in SDL_VIDEODRIVER / SDL_AUDIODRIVER is always kept. Idempotent; must run before the
// first SDL_Init / SDL_InitSubSystem of the process to take effect.
void SelectHeadlessDriversIfNeeded();

// True when SelectHeadlessDriversIfNeeded picked (or would pick) the offscreen video driver.
bool RunningHeadless();

}  // namespace vemra::platform
