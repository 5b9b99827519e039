#include "gl_fixture.h"
#include "platform/gpu/block_decompress.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace vemra::gpu::testing {
namespace {

Rgba bytes(const std::array<float, 4>& c) {
  return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255)),
          int(std::lround(c[3] * 255))};
}

TEST_P(GlPixelTest, ClearsIgnoreWriteMaskAndScissor) {
  context->SetBlendState(device->CreateBlendState({.writeMask = 0}), nullptr, 0xFFFFFFFF);
  context->SetRasterizerState(device->CreateRasterizerState({.cull = CullMode::None, .scissorEnable = true}));
  context->SetScissorRect({0, 0, 1, 1});
  const std::array<float, 4> colours[] = {kRed, {0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 0.8f}};
  for (const auto& colour : colours) {
    context->ClearRenderTargetView(*back_buffer, colour);
    EXPECT_TRUE(Near(BackBufferPixel(0, 0), bytes(colour)));
    EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), bytes(colour)));
  }
  // The masks still apply to drawing.
  DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
  EXPECT_TRUE(Near(BackBufferPixel(0, 0), bytes({0.2f, 0.4f, 0.6f, 0.8f})));
}

TEST_P(GlPixelTest, ClipSpaceTopIsRowZero) {
  context->ClearRenderTargetView(*back_buffer, kBlack);
  DrawQuad(-1, 0, 0, 1, 0.5f, kRed);  // top-left quarter in Direct3D clip space
  const auto pixels = ReadPixels(gpu.swapChain->GetBuffer());
  ASSERT_EQ(pixels.size(), kSize * kSize);
  EXPECT_TRUE(Near(pixels[0], bytes(kRed)));
  EXPECT_TRUE(Near(pixels[(kSize / 2 - 1) * kSize + kSize / 2 - 1], bytes(kRed)));
  EXPECT_TRUE(Near(pixels[kSize / 2], bytes(kBlack)));
  EXPECT_TRUE(Near(pixels[(kSize / 2) * kSize], bytes(kBlack)));
}

TEST_P(GlPixelTest, ViewportAndScissorAreTopLeft) {
  context->ClearRenderTargetView(*back_buffer, kBlack);
  context->SetViewport({.topLeftX = 0, .topLeftY = 0, .width = kSize / 2.0f, .height = kSize / 2.0f});
  DrawQuad(-1, -1, 1, 1, 0.5f, kRed);
  BindBackBuffer(false);
  context->SetRasterizerState(device->CreateRasterizerState({.cull = CullMode::None, .scissorEnable = true}));
  context->SetScissorRect({int(kSize / 2), int(kSize / 2), int(kSize), int(kSize)});
  DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
  EXPECT_TRUE(Near(BackBufferPixel(0, 0), bytes(kRed)));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, 0), bytes(kBlack)));
  EXPECT_TRUE(Near(BackBufferPixel(0, kSize - 1), bytes(kBlack)));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), bytes(kGreen)));
}

TEST_P(GlPixelTest, RowVectorMatrixMapsPixels) {
  // scaling (2/w, -2/h, 1) then translation (-1, 1, 0): pixel coordinates to clip space.
  Transform pixel_space;
  const float m[16] = {2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  std::memcpy(pixel_space.matrix, m, sizeof m);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  DrawQuad(4, 12, 8, 4, 0.5f, kRed, nullptr, &pixel_space);  // pixels x 4..7, y 4..11
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), bytes(kRed)));
  EXPECT_TRUE(Near(BackBufferPixel(7, 11), bytes(kRed)));
  EXPECT_TRUE(Near(BackBufferPixel(3, 4), bytes(kBlack)));
  EXPECT_TRUE(Near(BackBufferPixel(8, 4), bytes(kBlack)));
  EXPECT_TRUE(Near(BackBufferPixel(4, 12), bytes(kBlack)));
}

TEST_P(GlPixelTest, BlendStates) {
  struct Case {
    const char* name;
    BlendDesc blend;
    std::array<float, 4> dest, source, expected;
  } cases[] = {
      {"opaque", {}, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}},
      {"alpha",
       {.enable = true, .src = Blend::SrcAlpha, .dest = Blend::InvSrcAlpha},
       {0, 0, 1, 1},
       {1, 0, 0, 0.25f},
       {0.25f, 0, 0.75f, 0.25f}},
      {"additive",
       {.enable = true, .src = Blend::SrcAlpha, .dest = Blend::One},
       {0.2f, 0.2f, 0.2f, 1},
       {1, 0.4f, 0, 0.5f},
       {0.7f, 0.4f, 0.2f, 0.5f}},
      {"subtractive",
       {.enable = true, .src = Blend::SrcAlpha, .dest = Blend::One, .op = BlendOp::RevSubtract},
       {0.8f, 0.8f, 0.8f, 1},
       {1, 0.4f, 0, 0.5f},
       {0.3f, 0.6f, 0.8f, 0.5f}},
      {"multiply",
       {.enable = true, .src = Blend::Zero, .dest = Blend::SrcColor},
       {0.8f, 0.4f, 1, 1},
       {0.5f, 0.5f, 0, 1},
       {0.4f, 0.2f, 0, 1}},
      {"screen",
       {.enable = true,
        .src = Blend::InvDestColor,
        .dest = Blend::One,
        .srcAlpha = Blend::InvDestAlpha,
        .destAlpha = Blend::One},
       {0.5f, 0, 1, 0.5f},
       {0.5f, 1, 0, 1},
       {0.75f, 1, 1, 1}},
      {"no colour write", {.writeMask = 0}, {0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 0.4f}},
  };
  for (const Case& c : cases) {
    context->SetBlendState(device->CreateBlendState(c.blend), nullptr, 0xFFFFFFFF);
    context->ClearRenderTargetView(*back_buffer, c.dest);
    DrawQuad(-1, -1, 1, 1, 0.5f, c.source);
    EXPECT_TRUE(Near(BackBufferPixel(5, 5), bytes(c.expected), 2)) << c.name;
  }
}

TEST_P(GlPixelTest, DepthTestAndDepthClip) {
  BindBackBuffer(true);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  context->ClearDepthStencilView(*depth, ClearDepth | ClearStencil, 1.0f, 0);
  context->SetDepthStencilState(device->CreateDepthStencilState({}), 0);  // test and write, LESS
  DrawQuad(-1, -1, 1, 1, 0.25f, kGreen);
  DrawQuad(-1, -1, 1, 1, 0.75f, kRed);   // behind
  DrawQuad(-1, -1, 1, 1, 0.25f, kBlue);  // equal depth fails LESS
  EXPECT_TRUE(Near(BackBufferPixel(8, 8), bytes(kGreen)));
  DrawQuad(-1, -1, 1, 1, 0.1f, kWhite);
  EXPECT_TRUE(Near(BackBufferPixel(8, 8), bytes(kWhite)));

  // Direct3D keeps 0 <= z <= w: both quads lie outside and are clipped, unless depth clipping is off.
  context->SetDepthStencilState(device->CreateDepthStencilState({.depthEnable = false}), 0);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  DrawQuad(-1, -1, 0, 1, -0.5f, kRed);
  DrawQuad(0, -1, 1, 1, 1.5f, kRed);
  EXPECT_TRUE(Near(BackBufferPixel(2, 8), bytes(kBlack)));
  EXPECT_TRUE(Near(BackBufferPixel(12, 8), bytes(kBlack)));
  context->SetRasterizerState(
      device->CreateRasterizerState({.cull = CullMode::None, .depthClipEnable = false}));
  DrawQuad(-1, -1, 0, 1, -0.5f, kRed);
  DrawQuad(0, -1, 1, 1, 1.5f, kGreen);
  EXPECT_TRUE(Near(BackBufferPixel(2, 8), bytes(kRed)));
  EXPECT_TRUE(Near(BackBufferPixel(12, 8), bytes(kGreen)));
}

TEST_P(GlPixelTest, StencilWriteThenEqual) {
  BindBackBuffer(true);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  context->ClearDepthStencilView(*depth, ClearDepth | ClearStencil, 1.0f, 0);
  const StencilFaceDesc replace{.pass = StencilOp::Replace};
  context->SetDepthStencilState(
      device->CreateDepthStencilState(
          {.depthEnable = false, .stencilEnable = true, .frontFace = replace, .backFace = replace}),
      1);
  context->SetBlendState(device->CreateBlendState({.writeMask = 0}), nullptr, 0xFFFFFFFF);
  DrawQuad(-1, -1, 0, 1, 0.5f, kRed);  // marks the left half
  context->SetBlendState(nullptr, nullptr, 0xFFFFFFFF);
  const StencilFaceDesc equal{.func = ComparisonFunc::Equal};
  context->SetDepthStencilState(
      device->CreateDepthStencilState(
          {.depthEnable = false, .stencilEnable = true, .frontFace = equal, .backFace = equal}),
      1);
  DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
  EXPECT_TRUE(Near(BackBufferPixel(2, 8), bytes(kGreen)));
  EXPECT_TRUE(Near(BackBufferPixel(12, 8), bytes(kBlack)));
}

// Without a depth-stencil view the tests pass, as in Direct3D, also where the back buffer's draws go
// into a window that has stencil storage of its own.
TEST_P(GlPixelTest, StencilTestWithoutDepthStencilViewPasses) {
  BindBackBuffer(false);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  const StencilFaceDesc never{.func = ComparisonFunc::Never};
  context->SetDepthStencilState(
      device->CreateDepthStencilState(
          {.depthEnable = false, .stencilEnable = true, .frontFace = never, .backFace = never}),
      1);
  DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);
  EXPECT_TRUE(Near(BackBufferPixel(2, 8), bytes(kGreen)));
  EXPECT_TRUE(Near(BackBufferPixel(12, 8), bytes(kGreen)));
}

TEST_P(GlPixelTest, CullingUsesDirect3DWinding) {
  auto draw_triangle = [&](bool clockwise_on_screen) {
    // Top-left, top-right, bottom-left is clockwise on a y-down screen.
    const Vertex tl{-1, 1, 0.5f, 0, 0}, tr{1, 1, 0.5f, 0, 0}, bl{-1, -1, 0.5f, 0, 0};
    const Vertex triangle[3] = {tl, clockwise_on_screen ? tr : bl, clockwise_on_screen ? bl : tr};
    auto* data = context->Map(*vertices, MapType::WriteDiscard).data;
    ASSERT_NE(data, nullptr);
    std::memcpy(data, triangle, sizeof triangle);
    context->Unmap(*vertices);
    context->SetVertexBuffer(0, vertices, sizeof(Vertex), 0);
    context->SetPrimitiveTopology(PrimitiveTopology::TriangleList);
    context->Draw(3, 0);
  };
  DrawQuad(-1, -1, -1, -1, 0.5f, kRed);  // binds shaders and constants (an empty quad)
  struct Case {
    RasterizerDesc rasterizer;
    bool clockwise, visible;
  } cases[] = {
      {{.cull = CullMode::Back}, true, true},
      {{.cull = CullMode::Back}, false, false},
      {{.cull = CullMode::Front}, true, false},
      {{.cull = CullMode::Back, .frontCounterClockwise = true}, false, true},
      {{.cull = CullMode::Back, .frontCounterClockwise = true}, true, false},
  };
  for (const Case& c : cases) {
    context->ClearRenderTargetView(*back_buffer, kBlack);
    context->SetRasterizerState(device->CreateRasterizerState(c.rasterizer));
    draw_triangle(c.clockwise);
    EXPECT_TRUE(Near(BackBufferPixel(1, 1), bytes(c.visible ? kRed : kBlack)))
        << "clockwise " << c.clockwise << " cull " << int(c.rasterizer.cull) << " ccw front "
        << c.rasterizer.frontCounterClockwise;
  }
}

// A 2x2 picture: red, green / blue, white, in each upload format.
TEST_P(GlPixelTest, TexturedQuadInEveryUploadFormat) {
  const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const uint8_t bgra[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  const uint16_t b5g5r5a1[4] = {0xFC00, 0x83E0, 0x801F, 0xFFFF};
  struct Case {
    Format format;
    const void* data;
  } cases[] = {
      {Format::R8G8B8A8_UNorm, rgba}, {Format::B8G8R8A8_UNorm, bgra}, {Format::B5G5R5A1_UNorm, b5g5r5a1}};
  for (const Case& c : cases) {
    auto view = device->CreateShaderResourceView(MakeTexture(2, 2, c.format, c.data));
    ASSERT_NE(view, nullptr) << device->LastError();
    context->ClearRenderTargetView(*back_buffer, kBlack);
    DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, view);
    EXPECT_TRUE(Near(BackBufferPixel(0, 0), bytes(kRed))) << int(c.format);
    EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, 0), bytes(kGreen))) << int(c.format);
    EXPECT_TRUE(Near(BackBufferPixel(0, kSize - 1), bytes(kBlue))) << int(c.format);
    EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), bytes(kWhite))) << int(c.format);
  }
}

TEST_P(GlPixelTest, BlockCompressedTexturesMatchTheDecoder) {
  // One 4x4 block per format; drawn 4x magnified, each texel covers 4x4 pixels.
  const uint8_t bc1[8] = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0b01010101, 0b10101010, 0b11111111};
  const uint8_t bc2[16] = {0x10, 0x32, 0x54, 0x76, 0x98,       0xBA,       0xDC, 0xFE,
                           0xE0, 0x07, 0x1F, 0x00, 0b00011011, 0b11100100, 0,    0xFF};
  const uint8_t bc3[16] = {200,  20,   0b10001000, 0b11000110, 0b11111010, 0b00010001, 0b01011001, 0b11010111,
                           0x00, 0xF8, 0xE0,       0x07,       0b11100100, 0b00011011, 0b01010101, 0xAA};
  struct Case {
    Format format;
    const uint8_t* block;
  } cases[] = {{Format::BC1_UNorm, bc1}, {Format::BC2_UNorm, bc2}, {Format::BC3_UNorm, bc3}};
  // S3TC hardware may round interpolated colours differently from our decoder.
  const int tolerance = GetParam().allowS3tc ? 8 : 1;
  for (const Case& c : cases) {
    auto view = device->CreateShaderResourceView(MakeTexture(4, 4, c.format, c.block));
    ASSERT_NE(view, nullptr) << device->LastError();
    const std::vector<uint8_t> expected = DecompressBlocks(c.format, 4, 4, c.block, 0);
    context->ClearRenderTargetView(*back_buffer, kBlack);
    DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, view);
    const auto pixels = ReadPixels(gpu.swapChain->GetBuffer());
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t x = (i % 4) * 4 + 1, y = (i / 4) * 4 + 2;
      const Rgba want{expected[4 * i], expected[4 * i + 1], expected[4 * i + 2], expected[4 * i + 3]};
      EXPECT_TRUE(Near(pixels[y * kSize + x], want, tolerance)) << int(c.format) << " texel " << i;
    }
  }
}

TEST_P(GlPixelTest, RenderTargetRoundTripKeepsOrientation) {
  auto target_texture = device->CreateTexture2D(
      {.width = kSize, .height = kSize, .bindFlags = BindRenderTarget | BindShaderResource}, nullptr);
  ASSERT_NE(target_texture, nullptr);
  auto target = device->CreateRenderTargetView(target_texture);
  context->SetRenderTargets(target, nullptr);
  context->ClearRenderTargetView(*target, kBlack);
  DrawQuad(-1, 0, 1, 1, 0.5f, kRed);  // top half
  const auto direct = ReadPixels(target_texture);
  EXPECT_TRUE(Near(direct[0], bytes(kRed)));
  EXPECT_TRUE(Near(direct[(kSize - 1) * kSize], bytes(kBlack)));

  // Sampled as a texture, the render target's top row is v = 0.
  BindBackBuffer(false);
  context->ClearRenderTargetView(*back_buffer, kBlue);
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(target_texture));
  EXPECT_TRUE(Near(BackBufferPixel(3, 0), bytes(kRed)));
  EXPECT_TRUE(Near(BackBufferPixel(3, kSize - 1), bytes(kBlack)));

  // A GPU copy keeps it too.
  auto copy = device->CreateTexture2D({.width = kSize, .height = kSize}, nullptr);
  ASSERT_TRUE(context->CopyResource(*copy, *target_texture));
  context->ClearRenderTargetView(*back_buffer, kBlue);
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(copy));
  EXPECT_TRUE(Near(BackBufferPixel(3, 0), bytes(kRed)));
  EXPECT_TRUE(Near(BackBufferPixel(3, kSize - 1), bytes(kBlack)));
}

TEST_P(GlPixelTest, ViewMipRangeChoosesTheLevel) {
  const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  const uint8_t green[4] = {0, 255, 0, 255};
  const SubresourceData levels[2] = {{red, 0}, {green, 0}};
  auto texture = MakeTexture(2, 2, Format::R8G8B8A8_UNorm, red, 2, levels);
  ASSERT_NE(texture, nullptr);
  auto whole = device->CreateShaderResourceView(texture);
  auto second = device->CreateShaderResourceView(texture, {.mostDetailedMip = 1});
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, second);
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), bytes(kGreen)));
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, whole);  // magnified: the top level
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), bytes(kRed)));
}

TEST_P(GlPixelTest, DynamicAndUpdatedTexturesReachTheShader) {
  auto dynamic = device->CreateTexture2D(
      {.width = 1, .height = 1, .usage = Usage::Dynamic, .cpuAccess = CpuAccessWrite}, nullptr);
  ASSERT_NE(dynamic, nullptr) << device->LastError();
  MappedSubresource mapped = context->Map(*dynamic, MapType::WriteDiscard);
  ASSERT_NE(mapped.data, nullptr);
  const uint8_t blue[4] = {0, 0, 255, 255};
  std::memcpy(mapped.data, blue, 4);
  context->Unmap(*dynamic);
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(dynamic));
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), bytes(kBlue)));

  auto updated = device->CreateTexture2D({.width = 1, .height = 1}, nullptr);
  const uint8_t green[4] = {0, 255, 0, 255};
  ASSERT_TRUE(context->UpdateTexture(*updated, 0, {green, 4}));
  EXPECT_FALSE(context->UpdateTexture(*updated, 1, {green, 4}));
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(updated));
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), bytes(kGreen)));
}

TEST_P(GlPixelTest, IndexedDrawWithBaseVertex) {
  // Two quads: the left half (vertices 0-3) and the right half (4-7); the indices name one quad.
  const Vertex quads[8] = {{-1, 1, 0.5f, 0, 0}, {0, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 0},
                           {0, -1, 0.5f, 0, 0}, {0, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0},
                           {0, -1, 0.5f, 0, 0}, {1, -1, 0.5f, 0, 0}};
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  auto vb = device->CreateBuffer(
      {.byteWidth = sizeof quads, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer}, quads);
  auto ib = device->CreateBuffer(
      {.byteWidth = sizeof indices, .usage = Usage::Immutable, .bindFlags = BindIndexBuffer}, indices);
  ASSERT_TRUE(vb && ib);
  context->ClearRenderTargetView(*back_buffer, kBlack);
  DrawQuad(-1, -1, -1, -1, 0.5f, kRed);  // binds shaders and constants (an empty quad)
  context->SetVertexBuffer(0, vb, sizeof(Vertex), 0);
  context->SetIndexBuffer(ib, Format::R16_UInt, 0);
  context->SetPrimitiveTopology(PrimitiveTopology::TriangleList);
  context->DrawIndexed(6, 0, 4);
  EXPECT_TRUE(Near(BackBufferPixel(2, 8), bytes(kBlack)));
  EXPECT_TRUE(Near(BackBufferPixel(12, 8), bytes(kRed)));
}

// Premultiplied output of an indexed quad (two triangles of a list, which a software rasteriser may take
// for one rectangle) reads back the same from the back buffer, wherever the backend keeps its picture,
// and from a render target; twice, so that the second draw follows a read-back.
TEST_P(GlPixelTest, PremultipliedIndexedQuadIsTheSameInEveryTarget) {
  auto premultiplying = device->CreatePixelShader({.source = R"(
in vec4 v_color;
in vec2 v_uv;
out vec4 target;
void main() {
  vec4 c = v_color;
  c.rgb = c.rgb * c.a;
  target = c;
}
)"});
  ASSERT_NE(premultiplying, nullptr) << device->LastError();
  const Vertex corners[4] = {
      {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 0}, {1, -1, 0.5f, 0, 0}};
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  auto vb = device->CreateBuffer(
      {.byteWidth = sizeof corners, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer}, corners);
  auto ib = device->CreateBuffer(
      {.byteWidth = sizeof indices, .usage = Usage::Immutable, .bindFlags = BindIndexBuffer}, indices);
  auto texture = device->CreateTexture2D(
      {.width = kSize, .height = kSize, .bindFlags = BindRenderTarget | BindShaderResource}, nullptr);
  ASSERT_TRUE(vb && ib && texture);
  auto own_target = device->CreateRenderTargetView(texture);
  const std::array<float, 4> colour = {1, 0.2f, 0.6f, 0.5f};
  const Rgba premultiplied = {128, 26, 77, 128};
  for (const bool into_back_buffer : {true, false}) {
    const auto& target = into_back_buffer ? back_buffer : own_target;
    context->SetRenderTargets(target, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      context->ClearRenderTargetView(*target, {0.5f, 0.5f, 0.5f, 1});
      DrawQuad(-1, -1, -1, -1, 0.5f, colour);  // binds shaders and constants (an empty quad)
      context->SetPixelShader(premultiplying);
      context->SetVertexBuffer(0, vb, sizeof(Vertex), 0);
      context->SetIndexBuffer(ib, Format::R16_UInt, 0);
      context->SetPrimitiveTopology(PrimitiveTopology::TriangleList);
      context->DrawIndexed(6, 0, 0);
      const Rgba got = ReadPixels(target->Texture())[size_t(kSize / 2) * kSize + kSize / 2];
      EXPECT_TRUE(Near(got, premultiplied, 2))
          << (into_back_buffer ? "back buffer" : "render target") << ", pass " << pass;
    }
  }
}

TEST_P(GlPixelTest, BuffersCopyToStaging) {
  const uint32_t words[4] = {1, 2, 3, 4};
  auto source = device->CreateBuffer(
      {.byteWidth = 16, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer}, words);
  auto staging =
      device->CreateBuffer({.byteWidth = 16, .usage = Usage::Staging, .cpuAccess = CpuAccessRead}, nullptr);
  ASSERT_TRUE(source && staging);
  EXPECT_FALSE(context->CopyResource(*source, *staging)) << "immutable destination";
  ASSERT_TRUE(context->CopyResource(*staging, *source));
  const void* read = context->Map(*staging, MapType::Read).data;
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::memcmp(read, words, 16), 0);
  context->Unmap(*staging);
}

TEST_P(GlPixelTest, SwapChainPresentsAndResizes) {
  context->ClearRenderTargetView(*back_buffer, kGreen);
  EXPECT_TRUE(gpu.swapChain->Present(0));
  EXPECT_TRUE(gpu.swapChain->Present(1));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(Near(BackBufferPixel(1, 1), bytes(kGreen))) << "present leaves the back buffer alone";

  ASSERT_TRUE(gpu.swapChain->ResizeBuffers(32, 8));
  auto buffer = gpu.swapChain->GetBuffer();
  EXPECT_EQ(buffer->Desc().width, 32u);
  EXPECT_EQ(gpu.swapChain->Desc().height, 8u);
  context->SetRenderTargets(back_buffer, nullptr);  // the old view sees the new storage
  context->ClearRenderTargetView(*back_buffer, kRed);
  const auto pixels = ReadPixels(buffer);
  ASSERT_EQ(pixels.size(), 32u * 8u);
  EXPECT_TRUE(Near(pixels.back(), bytes(kRed)));
  EXPECT_TRUE(gpu.swapChain->Present(0));
}

TEST_P(GlPixelTest, ContextMovesBetweenThreadsAndReleasesLateObjects) {
  auto texture = MakeTexture(1, 1, Format::R8G8B8A8_UNorm, "\xff\x00\x00\xff");
  device->ReleaseFromThisThread();
  std::thread drawer([&] {
    ASSERT_TRUE(device->MakeCurrentOnThisThread());
    context->ClearRenderTargetView(*back_buffer, kBlue);
    device->ReleaseFromThisThread();
  });
  drawer.join();
  std::thread dropper([t = std::move(texture)]() mutable { t.reset(); });  // context not current there
  dropper.join();
  ASSERT_TRUE(device->MakeCurrentOnThisThread());
  EXPECT_TRUE(Near(BackBufferPixel(0, 0), bytes(kBlue)));
  DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);  // flushes the deferred deletion
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(GlPixelTest, ByteVertexFormatsFromTwoSlots) {
  // COLOR as normalised bytes from slot 0, BLENDINDICES as integer bytes from slot 1.
  auto vs = device->CreateVertexShader(
      {.source = R"(
in vec3 position;
in vec4 color;
in uvec4 indices;
out vec4 v_color;
void main() {
  gl_Position = vec4(position, 1.0);
  v_color = vec4(color.rgb, indices.w == 200u ? float(indices.y) / 255.0 : 0.0);
}
)",
       .inputs = {{"POSITION", 0, "position"}, {"COLOR", 0, "color"}, {"BLENDINDICES", 0, "indices"}}});
  ASSERT_NE(vs, nullptr) << device->LastError();
  auto ps = device->CreatePixelShader(
      {.source = "in vec4 v_color; out vec4 target; void main() { target = v_color; }"});
  ASSERT_NE(ps, nullptr) << device->LastError();
  auto byte_layout = device->CreateInputLayout({{"POSITION", 0, Format::R32G32B32_Float, 0, 0},
                                                {"COLOR", 0, Format::R8G8B8A8_UNorm, 0, 12},
                                                {"BLENDINDICES", 0, Format::R8G8B8A8_UInt, 1, 0}},
                                               *vs);
  ASSERT_NE(byte_layout, nullptr) << device->LastError();
  struct Positioned {
    float x, y, z;
    uint8_t rgba[4];
  };
  const Positioned corners[4] = {{-1, 1, 0.5f, {51, 102, 153, 0}},
                                 {1, 1, 0.5f, {51, 102, 153, 0}},
                                 {-1, -1, 0.5f, {51, 102, 153, 0}},
                                 {1, -1, 0.5f, {51, 102, 153, 0}}};
  const uint8_t indices[16] = {1, 77, 3, 200, 1, 77, 3, 200, 1, 77, 3, 200, 1, 77, 3, 200};
  auto slot0 = device->CreateBuffer(
      {.byteWidth = sizeof corners, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer}, corners);
  auto slot1 = device->CreateBuffer(
      {.byteWidth = sizeof indices, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer}, indices);
  context->SetInputLayout(byte_layout);
  context->SetVertexShader(vs);
  context->SetPixelShader(ps);
  context->SetVertexBuffer(0, slot0, sizeof(Positioned), 0);
  context->SetVertexBuffer(1, slot1, 4, 0);
  context->SetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
  context->Draw(4, 0);
  EXPECT_TRUE(Near(BackBufferPixel(8, 8), Rgba{51, 102, 153, 77}));
}

TEST_P(GlPixelTest, TexturesMadeOnAnotherThreadAreFilledOnTheGlThread) {
  // A background loader makes a 2x2 texture with a padded row pitch; GL work stays on this thread.
  const uint8_t rows[2][12] = {{255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9},
                               {0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 9}};
  std::shared_ptr<Texture2D> loaded;
  std::shared_ptr<Buffer> refused;
  std::string refusal;
  std::thread loader([&] {
    const SubresourceData data{rows, 12};
    loaded = device->CreateTexture2D({.width = 2, .height = 2, .usage = Usage::Immutable}, &data);
    refused = device->CreateBuffer({.byteWidth = 16, .bindFlags = BindVertexBuffer}, nullptr);
    refusal = device->LastError();
  });
  loader.join();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(refused, nullptr) << "buffers need the GL thread";
  EXPECT_FALSE(refusal.empty());
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(loaded));
  EXPECT_TRUE(Near(BackBufferPixel(0, 0), bytes(kRed)));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, 0), bytes(kGreen)));
  EXPECT_TRUE(Near(BackBufferPixel(0, kSize - 1), bytes(kBlue)));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), bytes(kWhite)));
}

// A register without a view samples (0, 0, 0, 0), alpha included, whether its view was dropped or it
// never had one.
TEST_P(GlPixelTest, NullViewsSampleTransparentBlack) {
  context->ClearRenderTargetView(*back_buffer, kBlack);
  auto white =
      device->CreateShaderResourceView(MakeTexture(1, 1, Format::R8G8B8A8_UNorm, "\xff\xff\xff\xff"));
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, white);
  context->SetViewport({.width = kSize / 2.0f, .height = float(kSize)});  // left half
  context->SetPSShaderResource(0, nullptr);
  context->Draw(4, 0);
  auto far_register =
      device->CreatePixelShader({.source = "uniform sampler2D far; in vec2 v_uv; out vec4 target;\n"
                                           "void main() { target = texture(far, v_uv); }",
                                 .textures = {{"far", 9}}});
  ASSERT_NE(far_register, nullptr) << device->LastError();
  context->SetPixelShader(far_register);
  context->SetViewport({.topLeftX = kSize / 2.0f,
                        .topLeftY = kSize / 2.0f,
                        .width = kSize / 2.0f,
                        .height = kSize / 2.0f});  // bottom-right quarter
  context->Draw(4, 0);
  const auto pixels = ReadPixels(gpu.swapChain->GetBuffer());
  ASSERT_EQ(pixels.size(), kSize * kSize);
  EXPECT_TRUE(Near(pixels[0], {0, 0, 0, 0}));
  EXPECT_TRUE(Near(pixels[kSize - 1], bytes(kWhite)));
  EXPECT_TRUE(Near(pixels[kSize * kSize - 1], {0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Backends, GlPixelTest, GlBackendVariants(), GlBackendName);

}  // namespace
}  // namespace vemra::gpu::testing
