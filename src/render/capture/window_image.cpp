#include "render/capture/window_image.h"

#include <cstring>

#include "render/device/d3d11_graphics.h"

namespace Brel::D3D11Graphics {

namespace {

// Back-buffer rows are B8G8R8A8 (copied as they are) or R8G8B8A8 (red and blue swapped), `rowPitch`
// apart; `out` gets them packed.
void ConvertRows(const ReadBackRows& rows, std::uint8_t* out) {
  const bool rgba = rows.format == gpu::Format::R8G8B8A8_UNorm;
  for (std::uint32_t y = 0; y < rows.height; ++y) {
    const std::uint8_t* in = rows.data + std::size_t(y) * rows.rowPitch;
    if (!rgba) {
      std::memcpy(out, in, std::size_t(rows.width) * 4);
      out += std::size_t(rows.width) * 4;
      continue;
    }
    for (std::uint32_t x = 0; x < rows.width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
}

}  // namespace

bool ReadWindowImage(
    StagingReadBack& readback,
    const std::function<std::uint8_t*(std::uint32_t width, std::uint32_t height)>& bufferFor) {
  const Module& m = State();
  if (!m.backBuffer) return false;
  return readback.Read(m.backBuffer->texture.get(), [&bufferFor](const ReadBackRows& rows) {
    if (rows.format != gpu::Format::R8G8B8A8_UNorm && rows.format != gpu::Format::B8G8R8A8_UNorm)
      return false;
    std::uint8_t* out = bufferFor(rows.width, rows.height);
    if (out == nullptr) return false;
    ConvertRows(rows, out);
    return true;
  });
}

bool CaptureWindowImage(WindowImage& image) {
  StagingReadBack readback;
  return ReadWindowImage(readback, [&image](std::uint32_t width, std::uint32_t height) {
    image.width = width;
    image.height = height;
    image.bgra.resize(std::size_t(width) * height * 4);
    return image.bgra.data();
  });
}

}  // namespace Brel::D3D11Graphics
