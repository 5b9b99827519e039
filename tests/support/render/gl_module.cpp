#include "support/render/gl_module.h"

#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/threaded/threaded_device_set.h"
#include "platform/window/window.h"
#include "render/capture/crash_frame_copy.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render_test {

Rgba ToBytes(const std::array<float, 4>& c) {
  Rgba out;
  for (int i = 0; i < 4; ++i) out[i] = int(std::lround(std::min(1.0f, std::max(0.0f, c[i])) * 255.0f));
  return out;
}

::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(actual[i] - expected[i]) > tolerance)
      return ::testing::AssertionFailure()
             << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
             << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
             << expected[3] << ") within " << tolerance;
  return ::testing::AssertionSuccess();
}

std::unique_ptr<vemra::platform::Window> OpenGlModule(std::uint32_t size,
                                                      const gpu::GlBackendOptions& options,
                                                      std::uint32_t vertexBufferBytes) {
  std::string error;
  auto window =
      vemra::platform::Window::Create({.width = int(size), .height = int(size), .visible = false}, &error);
  EXPECT_NE(window, nullptr) << error;
  if (!window) return nullptr;
  Gfx::InitParams params{.width = size, .height = size, .window = window.get()};
  params.vertexBufferBytes = vertexBufferBytes;
  gpu::DeviceSet devices = gpu::CreateGlDeviceSet(*window, {.width = size, .height = size}, options, &error);
  EXPECT_NE(devices.device, nullptr) << error;
  if (!devices.device || !Gfx::Create(params, std::move(devices))) {
    ADD_FAILURE() << "no graphics module";
    return nullptr;
  }
  Gfx::CreateResources(params);
  return window;
}

GlModuleTest::GlModuleTest() = default;
GlModuleTest::~GlModuleTest() = default;

void GlModuleTest::SetUp() {
  std::string error;
  window_ =
      vemra::platform::Window::Create({.width = int(kSize), .height = int(kSize), .visible = false}, &error);
  ASSERT_NE(window_, nullptr) << error;
  Gfx::InitParams params{.width = kSize, .height = kSize, .window = window_.get()};
  gpu::DeviceSet devices = gpu::CreateGlDeviceSet(*window_, {.width = kSize, .height = kSize},
                                                  {.allowClipControl = GetParam()}, &error);
  ASSERT_NE(devices.device, nullptr) << error;
  if (renderThread_) {
    devices = gpu::CreateThreadedDeviceSet(std::move(devices), &error);
    ASSERT_NE(devices.device, nullptr) << error;
  }
  ASSERT_TRUE(Gfx::Create(params, std::move(devices)));
  Gfx::CreateResources(params);
  ASSERT_NE(Gfx::State().backBuffer, nullptr);
  for (const auto& shader : Gfx::State().shaders.vertex) ASSERT_NE(shader, nullptr);
  for (const auto& shader : Gfx::State().shaders.pixel) ASSERT_NE(shader, nullptr);
  Gfx::BeginFrame();
}

void GlModuleTest::TearDown() {
  Gfx::CopyFramesForCrashRecord(0);
  Gfx::Release();
  window_.reset();
}

GlModuleTest::Picture GlModuleTest::Read(const gpu::Texture2D* texture) {
  Picture picture;
  EXPECT_TRUE(Brel::ReadBackTexture(texture, picture.pixels));
  return picture;
}

Rgba GlModuleTest::WindowPixel(std::uint32_t x, std::uint32_t y) {
  GLint read_framebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  unsigned char pixel[4] = {};
  glReadPixels(GLint(x), GLint(kSize - 1 - y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_framebuffer));
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

void GlModuleTest::SetTransformAndColor(const std::array<float, 4>& color) {
  const float constants[20] = {1, 0, 0, 0, 0, 1, 0,        0,        0,        0,
                               1, 0, 0, 0, 0, 1, color[0], color[1], color[2], color[3]};
  Gfx::SetVSConstants(0, constants, sizeof constants);
}

std::shared_ptr<Brel::D3D11Texture> GlModuleTest::MakeTexture(std::uint32_t width, std::uint32_t height,
                                                              const std::vector<Rgba>& texels) {
  return MakeRgbaTexture(width, height, texels);
}

std::shared_ptr<Brel::D3D11Texture> MakeRgbaTexture(std::uint32_t width, std::uint32_t height,
                                                    const std::vector<Rgba>& texels) {
  std::vector<std::uint8_t> bytes;
  for (const Rgba& t : texels)
    for (int c : t) bytes.push_back(std::uint8_t(c));
  auto texture = std::make_shared<Brel::D3D11Texture>();
  texture->texture = Gfx::GetDevice().CreateTexture2D(
      {.width = width, .height = height, .format = gpu::Format::R8G8B8A8_UNorm}, nullptr);
  EXPECT_NE(texture->texture, nullptr);
  EXPECT_TRUE(Gfx::GetContext().UpdateTexture(*texture->texture, 0, {bytes.data(), 0}));
  texture->view = Gfx::GetDevice().CreateShaderResourceView(texture->texture);
  texture->width = texture->imageWidth = std::uint16_t(width);
  texture->height = texture->imageHeight = std::uint16_t(height);
  return texture;
}

void GlModuleTest::DrawFullQuad(float u0, float v0, float u1, float v1) {
  const float quad[20] = {-1, 1, 0.5f, u0, v0, 1, 1, 0.5f, u1, v0, -1, -1, 0.5f, u0, v1, 1, -1, 0.5f, u1, v1};
  Gfx::SetInputLayout(Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::PositionUv));
  Gfx::DrawQuad(quad);
}

void GlModuleTest::UseTexturedShaders(int pixel_shader, const Brel::D3D11Texture* texture,
                                      int sampler_index) {
  Gfx::SetVertexShader(Gfx::State().shaders.Vertex(Brel::BuiltinVertexShader::Textured));
  Gfx::SetPixelShader(Gfx::State().shaders.pixel[pixel_shader].get());
  Gfx::SetTexture(texture, 0);
  Gfx::SetSampler(0, Gfx::State().states.sampler[sampler_index]);
}

std::string ClipControlName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "ClipControl" : "ShaderRewrite";
}

}  // namespace render_test
