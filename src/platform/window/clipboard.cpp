#include "platform/window/clipboard.h"

#include <SDL2/SDL.h>

namespace vemra::platform {

std::string ClipboardText() {
  std::string text;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText() == SDL_TRUE) {
    if (char* utf8 = SDL_GetClipboardText()) {
      text = utf8;
      SDL_free(utf8);
    }
  }
  return text;
}

bool SetClipboardText(const std::string& utf8) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_SetClipboardText(utf8.c_str()) == 0;
}

}  // namespace vemra::platform
