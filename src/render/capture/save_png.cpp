#include "render/capture/texture_readback.h"
#include "render/device/gpu_textures.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace Brel {

namespace {

// libpng reports errors by longjmp; this holds nothing that needs a destructor across it.
bool WritePngRgb(std::FILE* file, std::uint32_t width, std::uint32_t height, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_free_data(png, info, PNG_FREE_ALL, -1);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool D3D11RenderTarget::SaveToPNG(const char* path) const {
  if (!texture || path == nullptr) return false;
  const gpu::Format format = texture->Desc().format;
  const bool bgra = format == gpu::Format::B8G8R8A8_UNorm;
  if (!bgra && format != gpu::Format::R8G8B8A8_UNorm) return false;

  ReadBackPixels pixels;
  if (!ReadBackTexture(texture.get(), pixels)) return false;
  // The object's size, never more than the texture holds.
  const std::uint32_t outWidth = std::min<std::uint32_t>(width, pixels.width);
  const std::uint32_t outHeight = std::min<std::uint32_t>(height, pixels.height);
  if (outWidth == 0 || outHeight == 0) return false;

  // RGB rows: bytes 0, 1, 2 of each RGBA texel, or 2, 1, 0 of each BGRA texel; alpha dropped.
  const size_t rowBytes = size_t(outWidth) * 3;
  std::vector<png_byte> image(rowBytes * outHeight);
  std::vector<png_bytep> rows(outHeight);
  for (std::uint32_t y = 0; y < outHeight; ++y) {
    const std::uint8_t* source = pixels.bytes.data() + size_t(y) * pixels.rowPitch;
    png_bytep row = image.data() + y * rowBytes;
    rows[y] = row;
    for (std::uint32_t x = 0; x < outWidth; ++x, source += 4, row += 3) {
      row[0] = source[bgra ? 2 : 0];
      row[1] = source[1];
      row[2] = source[bgra ? 0 : 2];
    }
  }

  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = WritePngRgb(file, outWidth, outHeight, rows.data());
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::remove(path);
  return written && closed;
}

}  // namespace Brel
