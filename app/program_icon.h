#pragma once
// The program's icon (the window icon a desktop shows in its title bar and task list). Its pixels are
// computed by the compiler from the shapes below, so the tree holds no image file.
#include <SDL2/SDL.h>

#include <array>
#include <cstdint>

namespace App {

inline constexpr int kIconSize = 32;

// Straight-alpha ARGB pixels, row by row from the top.
const std::array<std::uint32_t, kIconSize * kIconSize>& ProgramIconPixels();

// Sets the icon on `window`; false (with SDL's error) when the image cannot be made.
bool SetProgramIcon(SDL_Window* window);

}  // namespace App
