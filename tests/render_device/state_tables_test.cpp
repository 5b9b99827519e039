#include "support/render/recording_module.h"

#include <cfloat>

namespace render_test {
namespace {

// What each entry draws like is checked by drawing through the table (gl_frame_test, gl_shaders_test).
// Here: every entry exists, and the shape the indices promise to the code that binds them holds.

TEST_F(RecordingModuleTest, BlendEntriesAllWriteColourButTheNoColourWriteOne) {
  for (int index = 0; index < Brel::kBlendStateCount; ++index) {
    SCOPED_TRACE(index);
    const auto& state = Gfx::State().states.blend[index];
    ASSERT_NE(state, nullptr);
    const gpu::BlendDesc& d = state->Desc();
    const bool writesNothing = index == Brel::kBlendNoColorWrite;
    EXPECT_EQ(d.writeMask, writesNothing ? 0 : 0x0F);
    // Opaque replaces the target and no-colour-write leaves it: neither combines with it.
    EXPECT_EQ(d.enable, index != Brel::kBlendOpaque && !writesNothing);
  }
}

bool SameFace(const gpu::StencilFaceDesc& a, const gpu::StencilFaceDesc& b) {
  return a.fail == b.fail && a.depthFail == b.depthFail && a.pass == b.pass && a.func == b.func;
}

TEST_F(RecordingModuleTest, DepthFlagsAndStencilSetsAreIndependentAxes) {
  const auto& table = Gfx::State().states.depthStencil;
  for (int set = 0; set < Brel::kStencilSetCount; ++set)
    for (int flags = 0; flags < Brel::kDepthFlagCount; ++flags) {
      SCOPED_TRACE(testing::Message() << "set " << set << " flags " << flags);
      ASSERT_NE(table[set][flags], nullptr);
      ASSERT_NE(table[set][0], nullptr);
      const gpu::DepthStencilDesc& d = table[set][flags]->Desc();
      // The depth part follows the flag bits alone...
      EXPECT_EQ(d.depthEnable, (flags & 1) != 0);
      EXPECT_EQ(d.depthWrite, (flags & 2) != 0);
      EXPECT_EQ(d.depthFunc, gpu::ComparisonFunc::Less);
      // ...and the stencil part the set alone, alike on both faces.
      const gpu::DepthStencilDesc& ofSet = table[set][0]->Desc();
      EXPECT_EQ(d.stencilEnable, ofSet.stencilEnable);
      EXPECT_TRUE(SameFace(d.frontFace, ofSet.frontFace));
      EXPECT_TRUE(SameFace(d.backFace, d.frontFace));
      EXPECT_EQ(d.stencilReadMask, 0xFF);
      EXPECT_EQ(d.stencilWriteMask, 0xFF);
    }
  // Set 0 leaves the stencil alone; set 1 alone writes it, and sets 2 and 3 test it the opposite ways.
  EXPECT_FALSE(table[0][0]->Desc().stencilEnable);
  for (int set = 1; set < Brel::kStencilSetCount; ++set) {
    const gpu::StencilFaceDesc& face = table[set][0]->Desc().frontFace;
    EXPECT_TRUE(table[set][0]->Desc().stencilEnable) << set;
    EXPECT_EQ(face.pass == gpu::StencilOp::Replace, set == 1) << set;
    EXPECT_EQ(face.fail, gpu::StencilOp::Keep) << set;
    EXPECT_EQ(face.depthFail, gpu::StencilOp::Keep) << set;
  }
  EXPECT_EQ(table[1][0]->Desc().frontFace.func, gpu::ComparisonFunc::Always);
  EXPECT_EQ(table[2][0]->Desc().frontFace.func, gpu::ComparisonFunc::Equal);
  EXPECT_EQ(table[3][0]->Desc().frontFace.func, gpu::ComparisonFunc::NotEqual);
}

TEST_F(RecordingModuleTest, SamplerAndRasterizerTables) {
  const gpu::AddressMode address[3] = {gpu::AddressMode::Wrap, gpu::AddressMode::Clamp,
                                       gpu::AddressMode::Border};
  for (int index = 0; index < 6; ++index) {
    SCOPED_TRACE(index);
    const auto& sampler = Gfx::State().states.sampler[index];
    ASSERT_NE(sampler, nullptr);
    const gpu::SamplerDesc& d = sampler->Desc();
    const gpu::Filter filter = index % 2 ? gpu::Filter::Linear : gpu::Filter::Point;
    EXPECT_EQ(d.minFilter, filter);
    EXPECT_EQ(d.magFilter, filter);
    EXPECT_EQ(d.mipFilter, filter);
    EXPECT_TRUE(d.comparison);
    EXPECT_EQ(d.comparisonFunc, gpu::ComparisonFunc::Always);
    EXPECT_EQ(d.addressU, address[index / 2]);
    EXPECT_EQ(d.addressV, address[index / 2]);
    EXPECT_EQ(d.addressW, address[index / 2]);
    EXPECT_EQ(d.borderColor, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(d.minLod, -FLT_MAX);
    EXPECT_EQ(d.maxLod, FLT_MAX);
  }
  const gpu::CullMode cull[3] = {gpu::CullMode::None, gpu::CullMode::Front, gpu::CullMode::Back};
  for (int index = 0; index < 3; ++index) {
    const gpu::RasterizerDesc& d = Gfx::State().states.rasterizer[index]->Desc();
    EXPECT_EQ(d.cull, cull[index]);
    EXPECT_EQ(d.fill, gpu::FillMode::Solid);
    EXPECT_FALSE(d.depthClipEnable);
    EXPECT_FALSE(d.scissorEnable);
    EXPECT_FALSE(d.frontCounterClockwise);
  }
}

TEST_F(RecordingModuleTest, CreationBindsTheFirstEntriesAndTheBackBuffer) {
  const Gfx::Module& m = Gfx::State();
  EXPECT_EQ(Bound().blend, m.states.blend[0]);
  EXPECT_EQ(Bound().blendFactor, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(Bound().sampleMask, 0xFFFFFFFFu);
  EXPECT_EQ(Bound().rasterizer, m.states.rasterizer[0]);
  EXPECT_EQ(Bound().depthStencil, m.states.depthStencil[0][0]);
  EXPECT_EQ(Bound().stencilRef, 0u);
  EXPECT_EQ(m.cache.blendIndex, 0);
  ASSERT_NE(m.backBuffer, nullptr);
  ASSERT_NE(m.depthStencil, nullptr);
  EXPECT_EQ(Bound().renderTarget, m.backBuffer->rtv);
  EXPECT_EQ(Bound().depthStencilView, m.depthStencil->dsv);
  EXPECT_EQ(Bound().viewport, (gpu::Viewport{0, 0, float(kWidth), float(kHeight), 0, 1}));
  EXPECT_EQ(m.backBuffer->width, kWidth);
  EXPECT_EQ(m.backBuffer->imageHeight, kHeight);
  EXPECT_EQ(m.backBuffer->view, nullptr);
  EXPECT_EQ(m.depthStencil->texture->Desc().format, gpu::Format::D24_UNorm_S8_UInt);
  EXPECT_EQ(m.screenWidth, kWidth);
  EXPECT_EQ(m.screenHeight, kHeight);
}

TEST_F(RecordingModuleTest, SharedBuffersAndIndexTable) {
  const Brel::SharedBuffers& b = Gfx::State().buffers;
  ASSERT_NE(b.vertices, nullptr);
  EXPECT_EQ(b.vertices->buffer->Desc().byteWidth, 4194304u);
  EXPECT_EQ(b.vertices->buffer->Desc().usage, gpu::Usage::Dynamic);
  EXPECT_EQ(b.indices->buffer->Desc().byteWidth, 262144u);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(b.vsConstants[n]->buffer->Desc().byteWidth, 65536u);
    EXPECT_EQ(b.psConstants[n]->buffer->Desc().bindFlags, gpu::BindConstantBuffer);
  }

  const auto& quads = gpu::RecordedContents(*b.indexTable[0]->buffer);
  ASSERT_EQ(quads.size(), 24576u * 2);
  const auto* quad_index = reinterpret_cast<const uint16_t*>(quads.data());
  for (uint32_t q : {0u, 1u, 4095u}) {
    const uint16_t expected[6] = {uint16_t(4 * q),     uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                                  uint16_t(4 * q + 1), uint16_t(4 * q + 2), uint16_t(4 * q + 3)};
    EXPECT_TRUE(std::equal(expected, expected + 6, quad_index + 6 * q)) << "quad " << q;
  }
  const auto& fan = gpu::RecordedContents(*b.indexTable[1]->buffer);
  ASSERT_EQ(fan.size(), 12288u * 2);
  const auto* fan_index = reinterpret_cast<const uint16_t*>(fan.data());
  EXPECT_EQ(fan_index[3 * 4095 + 0], 0);
  EXPECT_EQ(fan_index[3 * 4095 + 1], 8191);
  EXPECT_EQ(fan_index[3 * 4095 + 2], 8192);
  EXPECT_EQ(b.indexTable[0]->buffer->Desc().usage, gpu::Usage::Immutable);
}

TEST_F(RecordingModuleTest, BuiltinShadersAndLayoutsExist) {
  const Brel::BuiltinShaders& s = Gfx::State().shaders;
  for (int i = 0; i < Brel::kBuiltinVertexShaders; ++i)
    EXPECT_NE(s.vertex[i], nullptr) << "vertex shader " << i;
  for (int i = 0; i < Brel::kBuiltinPixelShaders; ++i) EXPECT_NE(s.pixel[i], nullptr) << "pixel shader " << i;
  for (int i : {0, 1, 4, 5, 6, 7}) {
    ASSERT_NE(s.layouts[i], nullptr) << "layout " << i;
    EXPECT_NE(s.layouts[i]->layout, nullptr) << "layout " << i;
  }
  EXPECT_EQ(s.layouts[2], nullptr);
  EXPECT_EQ(s.layouts[3], nullptr);
  // The bone indices reach the skinning shaders as integers.
  const auto& skinned = s.layouts[7]->layout->Elements();
  ASSERT_EQ(skinned.size(), 4u);
  EXPECT_EQ(skinned[3].semantic, "BLENDINDICES");
  EXPECT_EQ(skinned[3].format, gpu::Format::R8G8B8A8_UInt);
  EXPECT_EQ(skinned[3].inputSlot, 2u);
  EXPECT_EQ(skinned[3].byteOffset, 12u);
}

TEST_F(RecordingModuleTest, ReleaseDropsEverythingAndCreateCanRunAgain) {
  std::weak_ptr<gpu::Buffer> vertices = Gfx::State().buffers.vertices->buffer;
  Gfx::Release();
  EXPECT_FALSE(Gfx::IsCreated());
  EXPECT_TRUE(vertices.expired());
  set_ = gpu::CreateRecordingDeviceSet({.width = 8, .height = 8});
  Gfx::InitParams params{.width = 8, .height = 8};
  ASSERT_TRUE(Gfx::Create(params, set_));
  Gfx::CreateResources(params);
  EXPECT_EQ(Gfx::State().backBuffer->width, 8);
}

}  // namespace
}  // namespace render_test
