#include "window_services.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "host/files/cp932_text.h"
#include "input/hardware/input_polling.h"
#include "platform/input/dik_codes.h"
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
  // The game's own keyboard table, fed by the window's key events: scripted key presses arrive there
  // as real ones do, while SDL's key table only follows the keyboard itself.
  return Brel::IsKeyboardKeyDown(vemra::platform::kDikSysRq);
}

}  // namespace App
