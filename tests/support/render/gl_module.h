#pragma once

// Brings the render module up on a hidden window with the GL backend (SDL's offscreen driver and a
// software rasteriser when there is no display) and reads pixels back from the back buffer.

#include "render/capture/texture_readback.h"
#include "render/device/d3d11_graphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemra::platform {
class Window;
}
namespace vemra::gpu {
struct GlBackendOptions;
}

namespace render_test {

namespace gpu = vemra::gpu;
namespace Gfx = Brel::D3D11Graphics;

using Rgba = std::array<int, 4>;  // bytes 0-255

Rgba ToBytes(const std::array<float, 4>& c);

::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance);

// The parameter says whether the backend may use clip control; without it every vertex shader is
// rewritten, so both paths must give the same pixels.
class GlModuleTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr std::uint32_t kSize = 64;

  GlModuleTest();
  ~GlModuleTest() override;

  // Set before SetUp: the module's calls are replayed on a render thread, as the application has them.
  bool renderThread_ = false;

  void SetUp() override;
  void TearDown() override;

  // Pixels of a colour texture, as RGBA bytes whatever its format.
  struct Picture {
    Brel::ReadBackPixels pixels;
    Rgba At(std::uint32_t x, std::uint32_t y) const {
      const std::uint8_t* p = pixels.bytes.data() + size_t(y) * pixels.rowPitch + size_t(x) * 4;
      const bool bgra = pixels.format == gpu::Format::B8G8R8A8_UNorm;
      return {p[bgra ? 2 : 0], p[1], p[bgra ? 0 : 2], p[3]};
    }
  };
  static Picture Read(const gpu::Texture2D* texture);
  static Picture ReadBackBuffer() { return Read(Gfx::State().backBuffer->texture.get()); }

  // The window's pixel (x, y), y counted from the top, as the last present left it.
  static Rgba WindowPixel(std::uint32_t x, std::uint32_t y);

  // Vertex-stage constants of shaders 1-4: an identity transform (positions are clip space) and a colour.
  static void SetTransformAndColor(const std::array<float, 4>& color);

  // A texture of `width` x `height` RGBA texels given top row first.
  static std::shared_ptr<Brel::D3D11Texture> MakeTexture(std::uint32_t width, std::uint32_t height,
                                                         const std::vector<Rgba>& texels);

  // A full-target quad in clip space with uv from (u0, v0) at the top left to (u1, v1) at the bottom
  // right, drawn with layout 1 (position, uv) as a strip.
  static void DrawFullQuad(float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);

  // Textured drawing with vertex shader 2 and pixel shader `pixel_shader` from slot 0.
  static void UseTexturedShaders(int pixel_shader, const Brel::D3D11Texture* texture, int sampler_index);

  std::unique_ptr<vemra::platform::Window> window_;
};

// The module (shared resources made) on a new hidden `size` x `size` window with the GL backend under
// `options`; null, with the test failed, when either cannot be had. Release the module before the window.
std::unique_ptr<vemra::platform::Window> OpenGlModule(
    std::uint32_t size, const gpu::GlBackendOptions& options,
    std::uint32_t vertexBufferBytes = Gfx::InitParams{}.vertexBufferBytes);

// A texture of `width` x `height` RGBA texels given top row first (the module must be open).
std::shared_ptr<Brel::D3D11Texture> MakeRgbaTexture(std::uint32_t width, std::uint32_t height,
                                                    const std::vector<Rgba>& texels);

std::string ClipControlName(const ::testing::TestParamInfo<bool>& info);

}  // namespace render_test
