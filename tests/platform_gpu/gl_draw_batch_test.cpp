// Draws the GL context holds back and submits together must leave exactly the pixels that drawing
// them one by one leaves, and nothing that happens between draws may see or change them late.

#include "gl_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace vemra::gpu::testing {
namespace {

constexpr uint32_t kTarget = 64;

// One draw of a scene: its topology and vertices.
struct SceneDraw {
  PrimitiveTopology topology;
  std::vector<Vertex> vertices;
};

// Deterministic pseudo-random numbers in [lo, hi).
class Numbers {
 public:
  float Next(float lo, float hi) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * float(state_ >> 40) / float(1u << 24);
  }

 private:
  uint64_t state_ = 12345;
};

// Overlapping primitives of both windings with texture coordinates all over a texture with
// translucent texels: triangle strips of 4 and 5 vertices (the odd one shifts the winding of a
// following strip if strips were ever joined wrongly), triangle lists, a list whose count is not a
// multiple of 3, and line strips.
std::vector<SceneDraw> MakeScene() {
  Numbers n;
  std::vector<SceneDraw> scene;
  auto vertex = [&](float cx, float cy) {
    return Vertex{cx + n.Next(-0.4f, 0.4f), cy + n.Next(-0.4f, 0.4f), 0.5f, n.Next(0, 1), n.Next(0, 1)};
  };
  const std::pair<PrimitiveTopology, int> kinds[] = {
      {PrimitiveTopology::TriangleStrip, 4}, {PrimitiveTopology::TriangleStrip, 5},
      {PrimitiveTopology::TriangleStrip, 4}, {PrimitiveTopology::TriangleList, 6},
      {PrimitiveTopology::TriangleList, 3},  {PrimitiveTopology::TriangleList, 4},
      {PrimitiveTopology::TriangleList, 6},  {PrimitiveTopology::LineStrip, 4}};
  for (int i = 0; i < 240; ++i) {
    // Runs of 20 draws of one kind, so that every kind forms batches.
    const auto [topology, count] = kinds[(i / 20) % std::size(kinds)];
    const float cx = n.Next(-0.8f, 0.8f), cy = n.Next(-0.8f, 0.8f);
    SceneDraw draw{topology, {}};
    for (int v = 0; v < count; ++v) draw.vertices.push_back(vertex(cx, cy));
    scene.push_back(std::move(draw));
  }
  return scene;
}

// `count` small translucent quads (strips of 4) all over the target; from `strips5From` on every 500th
// draw is a strip of 5 instead.
std::vector<SceneDraw> MakeSmallQuads(int count, int strips5From) {
  Numbers n;
  std::vector<SceneDraw> scene;
  for (int i = 0; i < count; ++i) {
    const float cx = n.Next(-1, 1), cy = n.Next(-1, 1);
    SceneDraw draw{PrimitiveTopology::TriangleStrip, {}};
    const int vertices = i >= strips5From && i % 500 == 0 ? 5 : 4;
    for (int v = 0; v < vertices; ++v)
      draw.vertices.push_back(
          {cx + n.Next(-0.1f, 0.1f), cy + n.Next(-0.1f, 0.1f), 0.5f, n.Next(0, 1), n.Next(0, 1)});
    scene.push_back(std::move(draw));
  }
  return scene;
}

// A full-target quad at (x0..x1) in clip space whose texture coordinate picks texel `texel` (0-15)
// of the fixture's texture, some of which the constants below name.
std::vector<Vertex> Quad(float x0, float x1, int texel) {
  const float u = (float(texel % 4) + 0.5f) / 4, v = (float(texel / 4) + 0.5f) / 4;
  return {{x0, 1, 0.5f, u, v}, {x1, 1, 0.5f, u, v}, {x0, -1, 0.5f, u, v}, {x1, -1, 0.5f, u, v}};
}
constexpr Rgba kTexel0 = {0, 255, 0, 60}, kTexel5 = {80, 190, 200, 120}, kTexel10 = {160, 125, 144, 180};

void ExpectSamePixels(const std::vector<Rgba>& actual, const std::vector<Rgba>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += actual[i] != expected[i];
  EXPECT_EQ(differing, 0u);
}

class GlDrawBatchTest : public GlPixelTest {
 protected:
  void SetUp() override {
    GlPixelTest::SetUp();
    if (HasFatalFailure()) return;
    target = device->CreateTexture2D({.width = kTarget, .height = kTarget, .bindFlags = BindRenderTarget},
                                     nullptr);
    ASSERT_NE(target, nullptr) << device->LastError();
    MakeStream(1 << 16);
    if (HasFatalFailure()) return;
    uint8_t texels[16 * 4];
    for (int i = 0; i < 16; ++i) {
      const uint8_t texel[4] = {uint8_t(i * 16), uint8_t(255 - i * 13), uint8_t(i * 40),
                                uint8_t(60 + i * 12)};
      std::memcpy(texels + 4 * i, texel, 4);
    }
    texture = device->CreateShaderResourceView(MakeTexture(4, 4, Format::R8G8B8A8_UNorm, texels));
    alpha_blend =
        device->CreateBlendState({.enable = true, .src = Blend::SrcAlpha, .dest = Blend::InvSrcAlpha});
    additive = device->CreateBlendState({.enable = true, .src = Blend::One, .dest = Blend::One});
  }

  void TearDown() override {
    // Objects go before the device set and the window the base fixture drops.
    target.reset();
    stream.reset();
    quad_indices.reset();
    texture.reset();
    alpha_blend.reset();
    additive.reset();
    GlPixelTest::TearDown();
  }

  // The dynamic vertex buffer Stream writes into.
  void MakeStream(uint32_t bytes) {
    stream = device->CreateBuffer({.byteWidth = bytes,
                                   .usage = Usage::Dynamic,
                                   .bindFlags = BindVertexBuffer,
                                   .cpuAccess = CpuAccessWrite},
                                  nullptr);
    ASSERT_NE(stream, nullptr) << device->LastError();
  }

  // Binds the textured quad pipeline on the off-screen target with identity constants.
  void BindPipeline() {
    context->SetRenderTargets(device->CreateRenderTargetView(target), nullptr);
    context->SetViewport({.width = float(kTarget), .height = float(kTarget)});
    context->ClearRenderTargetView(*device->CreateRenderTargetView(target), {0.1f, 0.2f, 0.3f, 1.0f});
    SetTransform(Transform{});
    context->SetInputLayout(layout);
    context->SetVertexShader(vertex_shader);
    context->SetVSConstantBuffer(0, constants);
    context->SetPixelShader(textured_shader);
    context->SetPSShaderResource(0, texture);
    context->SetPSSampler(0, point_sampler);
    context->SetRasterizerState(device->CreateRasterizerState({.cull = CullMode::Back}));
    context->SetBlendState(alpha_blend, nullptr, 0xFFFFFFFFu);
  }

  // Writes `vertices` into the stream buffer at a 64-byte aligned reservation (discarding the
  // buffer at the first) and binds it there.
  void Stream(const std::vector<Vertex>& vertices) {
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(Vertex));
    const MapType type = cursor == 0 ? MapType::WriteDiscard : MapType::WriteNoOverwrite;
    auto* data = static_cast<uint8_t*>(context->Map(*stream, type).data);
    ASSERT_NE(data, nullptr);
    std::memcpy(data + cursor, vertices.data(), bytes);
    context->Unmap(*stream, {cursor, bytes});
    context->SetVertexBuffer(0, stream, sizeof(Vertex), cursor);
    cursor += (bytes + 63) / 64 * 64;
  }

  // The scene drawn one draw at a time from an immutable buffer, which the context never holds back;
  // the blend state changes halfway.
  std::vector<Rgba> DrawSceneDirectly(const std::vector<SceneDraw>& scene) {
    std::vector<Vertex> all;
    for (const SceneDraw& d : scene) all.insert(all.end(), d.vertices.begin(), d.vertices.end());
    auto buffer = device->CreateBuffer({.byteWidth = uint32_t(all.size() * sizeof(Vertex)),
                                        .usage = Usage::Immutable,
                                        .bindFlags = BindVertexBuffer},
                                       all.data());
    EXPECT_NE(buffer, nullptr);
    BindPipeline();
    context->SetVertexBuffer(0, buffer, sizeof(Vertex), 0);
    uint32_t first = 0;
    for (size_t i = 0; i < scene.size(); ++i) {
      if (i == scene.size() / 2) context->SetBlendState(additive, nullptr, 0xFFFFFFFFu);
      context->SetPrimitiveTopology(scene[i].topology);
      context->Draw(uint32_t(scene[i].vertices.size()), first);
      first += uint32_t(scene[i].vertices.size());
    }
    return ReadPixels(target);
  }

  // The same scene streamed the way sprites stream it: one reservation and one draw each.
  std::vector<Rgba> DrawSceneStreamed(const std::vector<SceneDraw>& scene) {
    BindPipeline();
    for (size_t i = 0; i < scene.size(); ++i) {
      if (i == scene.size() / 2) context->SetBlendState(additive, nullptr, 0xFFFFFFFFu);
      Stream(scene[i].vertices);
      context->SetPrimitiveTopology(scene[i].topology);
      context->Draw(uint32_t(scene[i].vertices.size()), 0);
    }
    return ReadPixels(target);
  }

  // Opaque triangle strips from here on.
  void BindOpaqueStrips() {
    BindPipeline();
    context->SetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    context->SetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
  }

  void DrawStreamed(const std::vector<Vertex>& vertices) {
    Stream(vertices);
    context->Draw(uint32_t(vertices.size()), 0);
  }

  // Writes one quad at byte `offset` of the stream buffer.
  void WriteAt(MapType type, uint32_t offset, const std::vector<Vertex>& quad) {
    auto* data = static_cast<uint8_t*>(context->Map(*stream, type).data);
    ASSERT_NE(data, nullptr);
    std::memcpy(data + offset, quad.data(), 80);
    context->Unmap(*stream, {offset, 80});
  }

  // Indices of one quad as a triangle list.
  void BindQuadIndices() {
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    quad_indices = device->CreateBuffer(
        {.byteWidth = sizeof indices, .usage = Usage::Immutable, .bindFlags = BindIndexBuffer}, indices);
    ASSERT_NE(quad_indices, nullptr);
    context->SetIndexBuffer(quad_indices, Format::R16_UInt, 0);
    context->SetPrimitiveTopology(PrimitiveTopology::TriangleList);
  }

  void DrawIndexedAt(uint32_t offset) {
    context->SetVertexBuffer(0, stream, sizeof(Vertex), offset);
    context->DrawIndexed(6, 0, 0);
  }

  // A pixel of the target's left half and one of its right half.
  struct HalfPixels {
    Rgba left, right;
  };
  HalfPixels ReadHalves() {
    const std::vector<Rgba> pixels = ReadPixels(target);
    EXPECT_EQ(pixels.size(), size_t(kTarget) * kTarget);
    if (pixels.size() != size_t(kTarget) * kTarget) return {};
    return {pixels[8], pixels[kTarget - 8]};
  }

  std::shared_ptr<Texture2D> target;
  std::shared_ptr<Buffer> stream, quad_indices;
  std::shared_ptr<ShaderResourceView> texture;
  std::shared_ptr<BlendState> alpha_blend, additive;
  uint32_t cursor = 0;
};

TEST_P(GlDrawBatchTest, StreamedDrawsLeaveThePixelsOfSeparateDraws) {
  const std::vector<SceneDraw> scene = MakeScene();
  const std::vector<Rgba> expected = DrawSceneDirectly(scene);
  ExpectSamePixels(DrawSceneStreamed(scene), expected);
  // The scene must have drawn something over most of the clear colour.
  size_t cleared = 0;
  for (const Rgba& p : expected) cleared += p == Rgba{26, 51, 77, 255};
  EXPECT_LT(cleared, expected.size() / 4);
}

// Batches of thousands of draws, which the context writes into GL's memory as they grow: the first
// outgrows what it first mapped, the frame drawn again finds room for all; quads alone (the first
// blend's batch) and quads with longer strips among them (the second's) are listed differently.
TEST_P(GlDrawBatchTest, LargeBatchesLeaveThePixelsOfSeparateDraws) {
  const std::vector<SceneDraw> scene = MakeSmallQuads(9000, 4500);
  const std::vector<Rgba> expected = DrawSceneDirectly(scene);
  MakeStream(2 << 20);
  ASSERT_FALSE(HasFatalFailure());
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    cursor = 0;
    const uint32_t drawsBefore = CurrentFrameCounters(*context).draws;
    ExpectSamePixels(DrawSceneStreamed(scene), expected);
    // One a blend state, but these tests run on llvmpipe, which gets quads alone in pieces of 2,048:
    // the first blend's 4,500 quads are three draws.
    EXPECT_EQ(CurrentFrameCounters(*context).draws - drawsBefore, 4u);
  }
}

TEST_P(GlDrawBatchTest, ReadBackBetweenDrawsSeesEveryEarlierDraw) {
  BindOpaqueStrips();
  DrawStreamed(Quad(-1, 0, 0));
  DrawStreamed(Quad(0, 1, 5));
  const HalfPixels first = ReadHalves();
  DrawStreamed(Quad(-1, 1, 10));
  const HalfPixels second = ReadHalves();
  EXPECT_EQ(first.left, kTexel0);
  EXPECT_EQ(first.right, kTexel5);
  EXPECT_EQ(second.left, kTexel10);
  EXPECT_EQ(second.right, kTexel10);
}

TEST_P(GlDrawBatchTest, DiscardingTheVertexBufferKeepsWhatEarlierDrawsRead) {
  BindOpaqueStrips();
  DrawStreamed(Quad(-1, 0, 0));
  cursor = 0;  // the next reservation discards and reuses offset 0
  DrawStreamed(Quad(0, 1, 5));
  const HalfPixels pixels = ReadHalves();
  EXPECT_EQ(pixels.left, kTexel0);
  EXPECT_EQ(pixels.right, kTexel5);
}

TEST_P(GlDrawBatchTest, DiscardingABoundConstantBufferKeepsWhatEarlierDrawsRead) {
  BindOpaqueStrips();
  DrawStreamed(Quad(-1, 0, 0));
  Transform half;
  for (float& c : half.color) c = 0.5f;
  SetTransform(half);
  DrawStreamed(Quad(0, 1, 0));
  const HalfPixels pixels = ReadHalves();
  EXPECT_EQ(pixels.left, kTexel0);
  EXPECT_TRUE(Near(pixels.right, {0, 128, 0, 30}));
}

// Indexed draws read a dynamic buffer from GL, so what its maps wrote must have been uploaded.
TEST_P(GlDrawBatchTest, WrittenRangesReachDrawsThatReadTheBufferItself) {
  BindOpaqueStrips();
  BindQuadIndices();
  const std::vector<Vertex> right = Quad(0, 1, 5);
  WriteAt(MapType::WriteDiscard, 0, Quad(-1, 0, 0));
  WriteAt(MapType::WriteNoOverwrite, 80, right);  // the first range stays as written
  DrawIndexedAt(0);
  DrawIndexedAt(80);
  const HalfPixels pixels = ReadHalves();
  EXPECT_EQ(pixels.left, kTexel0);
  EXPECT_EQ(pixels.right, kTexel5);

  auto staging = device->CreateBuffer(
      {.byteWidth = 1 << 16, .usage = Usage::Staging, .cpuAccess = CpuAccessRead}, nullptr);
  ASSERT_TRUE(staging && context->CopyResource(*staging, *stream));
  const auto* copied = static_cast<const uint8_t*>(context->Map(*staging, MapType::Read).data);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(std::memcmp(copied + 80, right.data(), 80), 0);
  context->Unmap(*staging);
}

// After a discard GL keeps only the bytes written since; a later write far behind them, and a
// whole-buffer copy into the buffer, must still reach draws that read the buffer from GL.
TEST_P(GlDrawBatchTest, BuffersShrunkByADiscardGrowForLaterWritesAndCopies) {
  BindOpaqueStrips();
  BindQuadIndices();
  WriteAt(MapType::WriteDiscard, 0, Quad(-1, 0, 0));
  DrawIndexedAt(0);
  WriteAt(MapType::WriteNoOverwrite, 40000, Quad(0, 1, 5));
  DrawIndexedAt(40000);
  HalfPixels pixels = ReadHalves();
  EXPECT_EQ(pixels.left, kTexel0);
  EXPECT_EQ(pixels.right, kTexel5);

  std::vector<Vertex> copied(size_t(1 << 16) / sizeof(Vertex) + 1);
  const std::vector<Vertex> whole = Quad(-1, 1, 10);
  std::copy(whole.begin(), whole.end(), copied.begin() + 2000);  // byte offset 40000
  auto source = device->CreateBuffer(
      {.byteWidth = 1 << 16, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer}, copied.data());
  ASSERT_NE(source, nullptr);
  WriteAt(MapType::WriteDiscard, 0, Quad(-1, 0, 0));
  DrawIndexedAt(0);
  ASSERT_TRUE(context->CopyResource(*stream, *source));
  DrawIndexedAt(40000);
  pixels = ReadHalves();
  EXPECT_EQ(pixels.left, kTexel10);
  EXPECT_EQ(pixels.right, kTexel10);
}

INSTANTIATE_TEST_SUITE_P(Backends, GlDrawBatchTest, GlBackendVariants(), GlBackendName);

}  // namespace
}  // namespace vemra::gpu::testing
