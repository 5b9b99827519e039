#pragma once
// The bars that cover the back buffer outside the game area in full screen: left and right when the
// back buffer is wider than the game area, top and bottom when it is taller (each half the excess).
#include <vector>

#include "host/frame/frame_services.h"

namespace App {

std::vector<BarRect> LetterboxBars(int backBufferWidth, int backBufferHeight, int gameWidth, int gameHeight);

}  // namespace App
