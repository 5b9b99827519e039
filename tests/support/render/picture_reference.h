#pragma once

// A picture read back from a render target (anything with At(x, y) answering RGBA) compared with a
// reference picture beside the test, as support/reference_picture.h compares frames. Programs that
// include it link PNG::PNG.

#include <cstdint>
#include <filesystem>

#include "support/reference_picture.h"

namespace render_test {

template <class Picture>
void ExpectPictureMatchesReference(const Picture& drawn, std::uint32_t width, std::uint32_t height,
                                   const std::filesystem::path& referencePath) {
  vemra::testing::RgbPicture frame{width, height, {}};
  frame.rgb.reserve(std::size_t(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) frame.rgb.push_back(std::uint8_t(drawn.At(x, y)[c]));
  vemra::testing::ExpectMatchesReference(frame, referencePath);
}

}  // namespace render_test
