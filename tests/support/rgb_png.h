#pragma once

// 8-bit RGB pictures read from and written to PNG files with libpng's simplified interface, for tests
// that compare a drawn frame with a reference picture. Programs that include it link PNG::PNG.

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vemra::testing {

struct RgbPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width * 3 bytes a row, top row first
};

inline bool ReadRgbPng(const std::filesystem::path& path, RgbPicture& picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  picture.width = png.width;
  picture.height = png.height;
  picture.rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

inline bool WriteRgbPng(const std::filesystem::path& path, const RgbPicture& picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = picture.width;
  png.height = picture.height;
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

}  // namespace vemra::testing
