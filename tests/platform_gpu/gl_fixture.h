#pragma once

// A hidden window with the GL backend and a few shaders, for pixel tests. The back buffer (BGRA8)
// is the render target unless a test binds another; ReadPixels reads any render target back as RGBA.

#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemra::gpu::testing {

using Rgba = std::array<int, 4>;

// Clear and draw colours, r, g, b, a in 0..1.
constexpr std::array<float, 4> kRed = {1, 0, 0, 1};
constexpr std::array<float, 4> kGreen = {0, 1, 0, 1};
constexpr std::array<float, 4> kBlue = {0, 0, 1, 1};
constexpr std::array<float, 4> kBlack = {0, 0, 0, 1};
constexpr std::array<float, 4> kWhite = {1, 1, 1, 1};

// One vertex of the quad shaders: position (x, y, z) and texture coordinate (u, v).
struct Vertex {
  float x, y, z, u, v;
};

// Row-vector matrix and colour as the vertex shader's constant buffer holds them (80 bytes).
struct Transform {
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float color[4] = {1, 1, 1, 1};
};

class GlPixelTest : public ::testing::TestWithParam<GlBackendOptions> {
 protected:
  static constexpr uint32_t kSize = 16;

  void SetUp() override;
  void TearDown() override;
  // Makes the device set on `window` (the GL set, or that set run on a render thread when `threaded`)
  // and the objects below; CloseDevices drops them all.
  void OpenDevices(bool threaded);
  void CloseDevices();

  // Draws a quad with corners (x0, y0) and (x1, y1) in clip space at depth z, textured when `texture`
  // is given (modulated by colour), solid otherwise.
  void DrawQuad(float x0, float y0, float x1, float y1, float z, const std::array<float, 4>& color,
                std::shared_ptr<ShaderResourceView> texture = nullptr, const Transform* transform = nullptr);
  // Rewrites the vertex shader's constant buffer (discarding it) and binds it.
  void SetTransform(const Transform& transform);
  // Reads mip 0 of a render-target texture as RGBA bytes, top row first.
  std::vector<Rgba> ReadPixels(const std::shared_ptr<Texture2D>& texture);
  Rgba BackBufferPixel(uint32_t x, uint32_t y);
  std::shared_ptr<Texture2D> MakeTexture(uint32_t w, uint32_t h, Format format, const void* data,
                                         uint32_t mips = 1, const SubresourceData* levels = nullptr);
  void BindBackBuffer(bool with_depth);

  std::unique_ptr<platform::Window> window;
  DeviceSet gpu;
  Device* device = nullptr;
  Context* context = nullptr;
  std::shared_ptr<RenderTargetView> back_buffer;
  std::shared_ptr<DepthStencilView> depth;
  std::shared_ptr<VertexShader> vertex_shader;
  std::shared_ptr<PixelShader> solid_shader, textured_shader;
  std::shared_ptr<InputLayout> layout;
  std::shared_ptr<Buffer> vertices, constants;
  std::shared_ptr<SamplerState> point_sampler;

 private:
  uint32_t next_vertex_offset_ = 0;
};

// The two GL paths pixel tests run: clip control with S3TC, and the shader remap with the CPU
// block decoder.
inline auto GlBackendVariants() {
  return ::testing::Values(GlBackendOptions{.allowClipControl = true, .allowS3tc = true},
                           GlBackendOptions{.allowClipControl = false, .allowS3tc = false});
}
inline std::string GlBackendName(const ::testing::TestParamInfo<GlBackendOptions>& info) {
  return info.param.allowClipControl ? "ClipControlS3tc" : "ShaderRemapCpuDecoder";
}

::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance = 1);

}  // namespace vemra::gpu::testing
