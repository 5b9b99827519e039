#include "host/frame/letterbox_bars.h"

namespace App {

std::vector<BarRect> LetterboxBars(int backBufferWidth, int backBufferHeight, int gameWidth, int gameHeight) {
  std::vector<BarRect> bars;
  const float width = static_cast<float>(backBufferWidth);
  const float height = static_cast<float>(backBufferHeight);
  if (backBufferWidth > gameWidth) {
    const float side = static_cast<float>((backBufferWidth - gameWidth) / 2);
    bars.push_back({0, 0, side, height});
    bars.push_back({width - side, 0, width, height});
  }
  if (backBufferHeight > gameHeight) {
    const float side = static_cast<float>((backBufferHeight - gameHeight) / 2);
    bars.push_back({0, 0, width, side});
    bars.push_back({0, height - side, width, height});
  }
  return bars;
}

}  // namespace App
