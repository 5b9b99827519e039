#include "platform/window/cursor.h"

#include <SDL2/SDL.h>

namespace vemra::platform {

void HideCursor() { SDL_ShowCursor(SDL_DISABLE); }

void ShowArrowCursor() {
  SDL_SetCursor(SDL_GetDefaultCursor());
  SDL_ShowCursor(SDL_ENABLE);
}

CursorPoint CursorPosition() {
  CursorPoint point;
  SDL_GetMouseState(&point.x, &point.y);
  return point;
}

}  // namespace vemra::platform
