#pragma once

// The area a camera draws into: the graphics screen, whose size 0 stands for 1920 x 1080, with depth
// 0..1. `scale` relates it to the 720-pixel reference height of screen-space effect drawing.

#include <cstdint>

namespace Ov {

struct ScreenSize {
  static constexpr std::uint32_t kDefaultWidth = 1920;
  static constexpr std::uint32_t kDefaultHeight = 1080;
  static constexpr float kReferenceHeight = 720.0f;

  // A size of 0 (in either direction) is the default size in that direction.
  static constexpr ScreenSize Of(std::uint32_t width, std::uint32_t height) {
    return {width != 0 ? width : kDefaultWidth, height != 0 ? height : kDefaultHeight};
  }

  std::uint32_t width = kDefaultWidth;
  std::uint32_t height = kDefaultHeight;
};

class cViewport {
 public:
  explicit cViewport(ScreenSize screen = {})
      : width(std::uint16_t(screen.width)),
        height(std::uint16_t(screen.height)),
        scale(float(screen.height) / ScreenSize::kReferenceHeight) {}
  virtual ~cViewport() = default;

  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t width;
  std::uint16_t height;
  float minZ = 0.0f;
  float maxZ = 1.0f;
  float scale;
};

}  // namespace Ov
