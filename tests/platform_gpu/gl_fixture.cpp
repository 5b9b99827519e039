#include "gl_fixture.h"

#include "platform/gpu/threaded/threaded_device_set.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>

namespace vemra::gpu::testing {

namespace {

constexpr const char* kVertexSource = R"(
layout(std140, row_major) uniform VertexConstants { mat4 wvp; vec4 color; };
in vec3 position;
in vec2 texcoord;
out vec4 v_color;
out vec2 v_uv;
void main() {
  gl_Position = vec4(position, 1.0) * wvp;
  v_color = color;
  v_uv = texcoord;
}
)";

constexpr const char* kSolidSource = R"(
in vec4 v_color;
in vec2 v_uv;
out vec4 target;
void main() { target = v_color; }
)";

constexpr const char* kTexturedSource = R"(
uniform sampler2D tex;
in vec4 v_color;
in vec2 v_uv;
out vec4 target;
void main() { target = texture(tex, v_uv) * v_color; }
)";

}  // namespace

::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure()
             << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
             << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
             << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

void GlPixelTest::SetUp() {
  std::string error;
  window = platform::Window::Create(
      {.width = int(kSize), .height = int(kSize), .caption = "gpu", .visible = false}, &error);
  ASSERT_NE(window, nullptr) << error;
  OpenDevices(false);
}

void GlPixelTest::OpenDevices(bool threaded) {
  std::string error;
  gpu = CreateGlDeviceSet(*window, {}, GetParam(), &error);
  ASSERT_NE(gpu.device, nullptr) << error;
  if (threaded) {
    gpu = CreateThreadedDeviceSet(std::move(gpu), &error);
    ASSERT_NE(gpu.device, nullptr) << error;
  }
  device = gpu.device.get();
  context = gpu.context.get();
  back_buffer = device->CreateRenderTargetView(gpu.swapChain->GetBuffer());
  auto depth_texture = device->CreateTexture2D(
      {.width = kSize, .height = kSize, .format = Format::D24_UNorm_S8_UInt, .bindFlags = BindDepthStencil},
      nullptr);
  ASSERT_NE(depth_texture, nullptr) << device->LastError();
  depth = device->CreateDepthStencilView(depth_texture);
  vertex_shader =
      device->CreateVertexShader({.source = kVertexSource,
                                  .inputs = {{"POSITION", 0, "position"}, {"TEXCOORD", 0, "texcoord"}},
                                  .constantBuffers = {{"VertexConstants", 0}}});
  ASSERT_NE(vertex_shader, nullptr) << device->LastError();
  solid_shader = device->CreatePixelShader({.source = kSolidSource});
  ASSERT_NE(solid_shader, nullptr) << device->LastError();
  textured_shader = device->CreatePixelShader({.source = kTexturedSource, .textures = {{"tex", 0}}});
  ASSERT_NE(textured_shader, nullptr) << device->LastError();
  layout = device->CreateInputLayout(
      {{"POSITION", 0, Format::R32G32B32_Float, 0, 0}, {"TEXCOORD", 0, Format::R32G32_Float, 0, 12}},
      *vertex_shader);
  ASSERT_NE(layout, nullptr) << device->LastError();
  vertices = device->CreateBuffer({.byteWidth = 4096,
                                   .usage = Usage::Dynamic,
                                   .bindFlags = BindVertexBuffer,
                                   .cpuAccess = CpuAccessWrite},
                                  nullptr);
  constants = device->CreateBuffer({.byteWidth = sizeof(Transform),
                                    .usage = Usage::Dynamic,
                                    .bindFlags = BindConstantBuffer,
                                    .cpuAccess = CpuAccessWrite},
                                   nullptr);
  ASSERT_TRUE(vertices && constants) << device->LastError();
  point_sampler = device->CreateSamplerState(
      {.minFilter = Filter::Point, .magFilter = Filter::Point, .mipFilter = Filter::Point});
  BindBackBuffer(false);
  context->SetRasterizerState(device->CreateRasterizerState({.cull = CullMode::None}));
  context->SetDepthStencilState(device->CreateDepthStencilState({.depthEnable = false}), 0);
}

void GlPixelTest::TearDown() {
  CloseDevices();
  window.reset();
}

void GlPixelTest::CloseDevices() {
  // Every path a test took must have been valid GL.
  if (context) {
    context->RunOnBackend([](Context&) { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); });
  }
  // Objects go before the device set.
  back_buffer.reset();
  depth.reset();
  vertex_shader.reset();
  solid_shader.reset();
  textured_shader.reset();
  layout.reset();
  vertices.reset();
  constants.reset();
  point_sampler.reset();
  gpu = {};
  device = nullptr;
  context = nullptr;
  next_vertex_offset_ = 0;
}

void GlPixelTest::BindBackBuffer(bool with_depth) {
  context->SetRenderTargets(back_buffer, with_depth ? depth : nullptr);
  context->SetViewport({.width = float(kSize), .height = float(kSize)});
}

void GlPixelTest::DrawQuad(float x0, float y0, float x1, float y1, float z, const std::array<float, 4>& color,
                           std::shared_ptr<ShaderResourceView> texture, const Transform* transform) {
  // Texture v runs downwards: the top edge (y1 > y0 in clip space) samples the first row.
  const Vertex quad[4] = {{x0, y1, z, 0, 0}, {x1, y1, z, 1, 0}, {x0, y0, z, 0, 1}, {x1, y0, z, 1, 1}};
  // Every quad of a test goes to a fresh 128-byte slot: the first with discard, later ones with
  // no-overwrite, the way a frame streams its geometry.
  const MapType type = next_vertex_offset_ == 0 ? MapType::WriteDiscard : MapType::WriteNoOverwrite;
  auto* data = static_cast<uint8_t*>(context->Map(*vertices, type).data);
  ASSERT_NE(data, nullptr);
  std::memcpy(data + next_vertex_offset_, quad, sizeof quad);
  context->Unmap(*vertices);
  context->SetVertexBuffer(0, vertices, sizeof(Vertex), next_vertex_offset_);
  next_vertex_offset_ = (next_vertex_offset_ + 128) % 4096;

  Transform t = transform ? *transform : Transform{};
  std::memcpy(t.color, color.data(), sizeof t.color);
  SetTransform(t);

  context->SetInputLayout(layout);
  context->SetVertexShader(vertex_shader);
  context->SetPixelShader(texture ? textured_shader : solid_shader);
  context->SetPSShaderResource(0, texture);
  context->SetPSSampler(0, point_sampler);
  context->SetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
  context->Draw(4, 0);
}

void GlPixelTest::SetTransform(const Transform& transform) {
  void* cb = context->Map(*constants, MapType::WriteDiscard).data;
  ASSERT_NE(cb, nullptr);
  std::memcpy(cb, &transform, sizeof transform);
  context->Unmap(*constants);
  context->SetVSConstantBuffer(0, constants);
}

std::vector<Rgba> GlPixelTest::ReadPixels(const std::shared_ptr<Texture2D>& texture) {
  const Texture2DDesc& desc = texture->Desc();
  auto staging = device->CreateTexture2D({.width = desc.width,
                                          .height = desc.height,
                                          .format = desc.format,
                                          .usage = Usage::Staging,
                                          .bindFlags = BindNone,
                                          .cpuAccess = CpuAccessRead},
                                         nullptr);
  EXPECT_NE(staging, nullptr) << device->LastError();
  if (!staging) return {};
  EXPECT_TRUE(context->CopyResource(*staging, *texture));
  MappedSubresource mapped = context->Map(*staging, MapType::Read);
  EXPECT_NE(mapped.data, nullptr);
  std::vector<Rgba> pixels;
  const bool bgra = desc.format == Format::B8G8R8A8_UNorm;
  for (uint32_t y = 0; y < desc.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch;
    for (uint32_t x = 0; x < desc.width; ++x) {
      const uint8_t* p = row + 4 * x;
      pixels.push_back(bgra ? Rgba{p[2], p[1], p[0], p[3]} : Rgba{p[0], p[1], p[2], p[3]});
    }
  }
  context->Unmap(*staging);
  return pixels;
}

Rgba GlPixelTest::BackBufferPixel(uint32_t x, uint32_t y) {
  const auto pixels = ReadPixels(gpu.swapChain->GetBuffer());
  return pixels.empty() ? Rgba{-1, -1, -1, -1} : pixels[size_t(y) * kSize + x];
}

std::shared_ptr<Texture2D> GlPixelTest::MakeTexture(uint32_t w, uint32_t h, Format format, const void* data,
                                                    uint32_t mips, const SubresourceData* levels) {
  const SubresourceData top{data, 0};
  auto texture = device->CreateTexture2D(
      {.width = w, .height = h, .mipLevels = mips, .format = format, .usage = Usage::Immutable},
      levels ? levels : &top);
  EXPECT_NE(texture, nullptr) << device->LastError();
  return texture;
}

}  // namespace vemra::gpu::testing
