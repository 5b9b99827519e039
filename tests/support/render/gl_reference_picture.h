#pragma once

// A picture a GL test read back (GlModuleTest::Read) compared with a reference picture
// (reference_picture.h): its width x height pixels from the top left, alpha dropped. Programs that include
// it link PNG::PNG.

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
      for (int k = 0; k < 3; ++k) frame.rgb.push_back(std::uint8_t(drawn.At(x, y)[k]));
  vemra::testing::ExpectMatchesReference(frame, referencePath);
}

}  // namespace render_test
