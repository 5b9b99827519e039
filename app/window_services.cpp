#include "window_services.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "host/files/cp932_text.h"
#include "platform/window/window.h"

namespace App {

int RefreshRateOf(vemra::platform::Window& window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window.SdlWindow());
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

std::vector<DisplayModeSize> DisplayModesOf(vemra::platform::Window& window) {
  std::vector<DisplayModeSize> modes;
  const int display = SDL_GetWindowDisplayIndex(window.SdlWindow());
  if (display < 0) return modes;
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(display, i, &mode) == 0) modes.push_back({mode.w, mode.h});
  }
  return modes;
}

void SetCaptionFromCp932(vemra::platform::Window& window, std::string_view text) {
  const std::string caption = Torvan::Cp932ToUtf8Lossy(text);
  SDL_SetWindowTitle(window.SdlWindow(), caption.c_str());
}

PrintScreenKey::PrintScreenKey() {
  if (const char* frame = std::getenv("VEMRA_PRINT_SCREEN_AT_FRAME")) automatedFrame_ = std::atoi(frame);
}

bool PrintScreenKey::Down(int frameCount) const {
  if (automatedFrame_ > 0 && frameCount == automatedFrame_) return true;
  // SDL's key table, which the main thread's event pump keeps current: a read of one byte, as a
  // poll of the key's state would be.
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  return keys != nullptr && keys[SDL_SCANCODE_PRINTSCREEN] != 0;
}

}  // namespace App
