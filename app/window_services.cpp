#include "window_services.h"

#include <SDL2/SDL.h>
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/window/window.h"

namespace App {

namespace {

std::string Cp932ToUtf8(std::string_view text) {
  std::string out;
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string input(text);
  char* in = input.data();
  std::size_t inLeft = input.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // An invalid or cut-off sequence: one '?' for its first byte, then go on.
      out += '?';
      ++in;
      --inLeft;
    }
  }
  iconv_close(converter);
  return out;
}

}  // namespace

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
  const std::string caption = Cp932ToUtf8(text.substr(0, text.find('\0')));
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
