#include "support/render/recording_module.h"

#include "render/device/resource_factories.h"

#include <cstring>

namespace render_test {
namespace {

TEST_F(RecordingModuleTest, RedundantBindsIssueNoCall) {
  auto texture = Gfx::CreateRenderTarget(4, 4);
  const Brel::BuiltinShaders& s = Gfx::State().shaders;
  const auto& sampler = Gfx::State().states.sampler[3];
  set_.log->Clear();
  for (int pass = 0; pass < 2; ++pass) {
    Gfx::SetTexture(texture.get(), 3);
    Gfx::SetSampler(3, sampler);
    Gfx::SetInputLayout(s.Layout(Brel::BuiltinInputLayout::PositionUv));
    Gfx::SetVertexShader(s.Vertex(Brel::BuiltinVertexShader::Textured));
    Gfx::SetPixelShader(s.Pixel(Brel::BuiltinPixelKind::Textured));
    Gfx::SetBlendState(Brel::kBlendAdditive);
  }
  EXPECT_EQ(Log(),
            (std::vector<std::string>{
                "SetPSShaderResource 3 " + NameOf(texture->view.get()),
                "SetPSSampler 3 " + NameOf(sampler.get()),
                "SetInputLayout " + NameOf(s.Layout(Brel::BuiltinInputLayout::PositionUv)->layout.get()),
                "SetVertexShader " + NameOf(s.Vertex(Brel::BuiltinVertexShader::Textured)->shader.get()),
                "SetPixelShader " + NameOf(s.Pixel(Brel::BuiltinPixelKind::Textured)->shader.get()),
                "SetBlendState " + NameOf(Gfx::State().states.blend[2].get()),
            }));
  EXPECT_EQ(Bound().psResources[3], texture->view);
}

TEST_F(RecordingModuleTest, NullTextureUnbindsAndIsCached) {
  auto texture = Gfx::CreateRenderTarget(4, 4);
  Gfx::SetTexture(texture.get(), 3);
  set_.log->Clear();
  Gfx::SetTexture(nullptr, 3);
  Gfx::SetTexture(nullptr, 3);
  EXPECT_EQ(Log(), std::vector<std::string>{"SetPSShaderResource 3 null"});
  EXPECT_EQ(Bound().psResources[3], nullptr);
}

TEST_F(RecordingModuleTest, SlotsOutsideTheCacheAreIgnored) {
  auto texture = Gfx::CreateRenderTarget(4, 4);
  set_.log->Clear();
  Gfx::SetTexture(texture.get(), 8);
  Gfx::SetSampler(8, Gfx::State().states.sampler[0]);
  Gfx::SetBlendState(7);
  Gfx::SetBlendState(-1);
  EXPECT_TRUE(Log().empty());
}

TEST_F(RecordingModuleTest, BeginFrameForgetsTheCacheSoTheFirstBindsAlwaysReachTheContext) {
  auto texture = Gfx::CreateRenderTarget(4, 4);
  Gfx::SetBlendState(Brel::kBlendOpaque);
  Gfx::SetTexture(texture.get(), 0);
  Gfx::BeginFrame();
  EXPECT_EQ(Gfx::State().cache.blendIndex, -1);
  set_.log->Clear();
  Gfx::SetBlendState(Brel::kBlendOpaque);
  Gfx::SetTexture(texture.get(), 0);
  // A null bind after a reset is not taken for "already bound": the slot may hold anything.
  Gfx::SetTexture(nullptr, 1);
  EXPECT_EQ(Log().size(), 3u);
  EXPECT_EQ(Bound().psResources[1], nullptr);
}

TEST_F(RecordingModuleTest, ADeadTextureIsNotMistakenForTheNextOne) {
  // Drop a bound texture and make another; the cache must not skip binding the new one even if it
  // reuses the old one's address.
  auto first = Gfx::CreateRenderTarget(4, 4);
  Gfx::SetTexture(first.get(), 0);
  first.reset();
  auto second = Gfx::CreateRenderTarget(4, 4);
  Gfx::SetTexture(second.get(), 0);
  EXPECT_EQ(Bound().psResources[0], second->view);
}

TEST_F(RecordingModuleTest, ZTestAndZWriteFollowTheStencilSelection) {
  Gfx::Module& m = Gfx::State();
  struct Case {
    uint32_t flags_before;
    uint32_t stencil_set;
    bool test;
    bool write;
    int expected_set;
    int expected_flags;
  };
  const Case cases[] = {
      {0, 0, true, false, 0, 1}, {0, 0, true, true, 0, 3},
      {4, 2, true, false, 3, 1},  // stencil active, set "not equal", depth test only
      {4, 0, false, true, 1, 2}, {4 | 3, 1, false, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags_before << " set " << c.stencil_set);
    m.depthFlags = c.flags_before;
    m.stencilSet = c.stencil_set;
    Gfx::SetZTest(c.test);
    Gfx::SetZWrite(c.write);
    EXPECT_EQ(Bound().depthStencil, m.states.depthStencil[c.expected_set][c.expected_flags]);
    EXPECT_EQ(Bound().stencilRef, 0u);
    EXPECT_EQ(m.depthFlags & 4, c.flags_before & 4);
  }
}

TEST_F(RecordingModuleTest, DynamicVertexReservationsAreAlignedAndMapDiscardOnlyFirst) {
  Gfx::BeginFrame();
  set_.log->Clear();
  const Brel::DynamicVertices first = Gfx::MapDynamicVertices(48, 12);
  Gfx::UnmapDynamicVertices();
  const Brel::DynamicVertices second = Gfx::MapDynamicVertices(80, 20);
  Gfx::UnmapDynamicVertices();
  ASSERT_NE(first.data, nullptr);
  ASSERT_NE(second.data, nullptr);
  EXPECT_EQ(first.offset, 0u);
  EXPECT_EQ(second.offset, 64u);
  EXPECT_EQ(static_cast<uint8_t*>(second.data) - static_cast<uint8_t*>(first.data), 64);
  EXPECT_EQ(Gfx::State().buffers.vertices->stride, 20u);
  EXPECT_EQ(Gfx::State().buffers.vertexCursor, 192u);
  const std::string name = NameOf(Gfx::State().buffers.vertices->buffer.get());
  EXPECT_EQ(LinesStartingWith("Map "),
            (std::vector<std::string>{"Map " + name + " WriteDiscard", "Map " + name + " WriteNoOverwrite"}));
  // The next frame starts over with a discard.
  Gfx::BeginFrame();
  EXPECT_EQ(Gfx::MapDynamicVertices(16, 16).offset, 0u);
  Gfx::UnmapDynamicVertices();
  EXPECT_EQ(LinesStartingWith("Map ").back(), "Map " + name + " WriteDiscard");
}

TEST_F(RecordingModuleTest, AReservationPastTheEndStartsAFreshBuffer) {
  const uint32_t capacity = Gfx::State().buffers.vertices->buffer->Desc().byteWidth;
  Gfx::BeginFrame();
  Gfx::MapDynamicVertices(capacity - 64, 16);
  Gfx::UnmapDynamicVertices();
  set_.log->Clear();
  const Brel::DynamicVertices fits = Gfx::MapDynamicVertices(64, 16);
  Gfx::UnmapDynamicVertices();
  EXPECT_EQ(fits.offset, capacity - 64);
  const Brel::DynamicVertices wrapped = Gfx::MapDynamicVertices(128, 16);
  Gfx::UnmapDynamicVertices();
  ASSERT_NE(wrapped.data, nullptr);
  EXPECT_EQ(wrapped.offset, 0u);
  EXPECT_EQ(LinesStartingWith("Map ").back().substr(LinesStartingWith("Map ").back().rfind(' ') + 1),
            "WriteDiscard");
  // More than the whole buffer is refused.
  EXPECT_EQ(Gfx::MapDynamicVertices(capacity + 1, 16).data, nullptr);
}

TEST_F(RecordingModuleTest, ConstantsAreCopiedAndBoundToTheirRegister) {
  const float values[4] = {1, 2, 3, 4};
  Gfx::SetVSConstants(5, values, sizeof values);
  const auto& vs5 = Gfx::State().buffers.vsConstants[5]->buffer;
  EXPECT_EQ(Bound().vsConstantBuffers[5], vs5);
  EXPECT_EQ(std::memcmp(gpu::RecordedContents(*vs5).data(), values, sizeof values), 0);

  Gfx::SetPSConstants(values, 8);
  const auto& ps0 = Gfx::State().buffers.psConstants[0]->buffer;
  EXPECT_EQ(Bound().psConstantBuffers[0], ps0);
  EXPECT_EQ(std::memcmp(gpu::RecordedContents(*ps0).data(), values, 8), 0);

  set_.log->Clear();
  std::vector<uint8_t> too_many(65537);
  Gfx::SetVSConstants(0, too_many.data(), uint32_t(too_many.size()));
  Gfx::SetVSConstants(8, values, sizeof values);
  EXPECT_TRUE(Log().empty());
}

TEST_F(RecordingModuleTest, DrawQuadStreamsTwentyByteVertices) {
  Gfx::BeginFrame();
  Gfx::MapDynamicVertices(48, 12);
  Gfx::UnmapDynamicVertices();
  set_.log->Clear();
  float quad[20];
  for (int i = 0; i < 20; ++i) quad[i] = float(i);
  Gfx::DrawQuad(quad);
  const auto& vertices = Gfx::State().buffers.vertices->buffer;
  EXPECT_EQ(std::memcmp(gpu::RecordedContents(*vertices).data() + 64, quad, sizeof quad), 0);
  EXPECT_EQ(Bound().vertexBuffers[0].buffer, vertices);
  EXPECT_EQ(Bound().vertexBuffers[0].stride, 20u);
  EXPECT_EQ(Bound().vertexBuffers[0].offset, 64u);
  EXPECT_EQ(Bound().topology, gpu::PrimitiveTopology::TriangleStrip);
  EXPECT_EQ(Log().back(), "Draw 4 0");
}

}  // namespace
}  // namespace render_test
