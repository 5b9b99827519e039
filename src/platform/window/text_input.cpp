#include "platform/window/text_input.h"

#include <SDL2/SDL.h>

namespace vemra::platform {

void StartTextInput(int areaWidth, int areaHeight) {
  SDL_Rect area{0, 0, areaWidth, areaHeight};
  SDL_SetTextInputRect(&area);
  SDL_StartTextInput();
}

void StopTextInput() { SDL_StopTextInput(); }

bool IsTextInputActive() { return SDL_IsTextInputActive() == SDL_TRUE; }

}  // namespace vemra::platform
