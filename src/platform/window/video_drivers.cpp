#include "platform/window/video_drivers.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace vemra::platform {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool RunningHeadless() { return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("SDL_VIDEODRIVER"); }

void SelectHeadlessDriversIfNeeded() {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return;
  // Hints at normal priority; SDL still prefers an environment variable of the same name.
  if (!IsSet("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (!IsSet("SDL_AUDIODRIVER")) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

}  // namespace vemra::platform
