#include "platform/window/video_drivers.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace vemra::platform {

namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool RunningHeadless() {
  return !is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !is_set("SDL_VIDEODRIVER");
}

void SelectHeadlessDriversIfNeeded() {
  if (is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) return;
  // Hints at normal priority; SDL still prefers an environment variable of the same name.
  if (!is_set("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (!is_set("SDL_AUDIODRIVER")) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

}  // namespace vemra::platform
