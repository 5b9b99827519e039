#pragma once

// Reads a PNG back with libpng for checking screenshots: 8-bit RGB rows, top row first.

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace render_test {

struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int color_type = -1;
  int bit_depth = 0;
  std::vector<uint8_t> rgb;  // width * 3 bytes per row

  const uint8_t* Pixel(uint32_t x, uint32_t y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

inline bool ReadPng(const std::string& path, PngImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.color_type = png_get_color_type(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  image.rgb.assign(row_bytes * image.height, 0);
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.rgb.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

// A fresh path in the test's temporary folder.
inline std::string TempPath(const std::string& name) {
  // ctest runs each test case in a process of its own, several at once: keep their files apart.
  return ::testing::TempDir() + "render_device_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace render_test
