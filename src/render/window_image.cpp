#include "render/window_image.h"

#include "render/d3d11_graphics.h"
#include "render/texture_readback.h"

namespace Brel::D3D11Graphics {

bool CaptureWindowImage(WindowImage& image) {
  const Module& m = State();
  if (!m.backBuffer) return false;
  ReadBackPixels pixels;
  if (!ReadBackTexture(m.backBuffer->texture.get(), pixels)) return false;
  const bool rgba = pixels.format == gpu::Format::R8G8B8A8_UNorm;
  if (!rgba && pixels.format != gpu::Format::B8G8R8A8_UNorm) return false;

  image.width = pixels.width;
  image.height = pixels.height;
  image.bgra.resize(size_t(pixels.width) * pixels.height * 4);
  std::uint8_t* out = image.bgra.data();
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* in = pixels.bytes.data() + size_t(y) * pixels.rowPitch;
    for (std::uint32_t x = 0; x < pixels.width; ++x, in += 4, out += 4) {
      out[0] = in[rgba ? 2 : 0];
      out[1] = in[1];
      out[2] = in[rgba ? 0 : 2];
      out[3] = in[3];
    }
  }
  return true;
}

}  // namespace Brel::D3D11Graphics
