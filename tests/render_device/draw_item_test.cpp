// Gfx::Draw over the recording backend: the edges of a draw item the drawables do not reach.

#include "support/render/recording_module.h"

#include "render/device/draw_item.h"

#include <algorithm>

namespace render_test {
namespace {

namespace Gfx = Brel::D3D11Graphics;

bool LogHas(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// A module whose shared vertex buffer holds 1 KiB.
class SmallVertexBufferModule : public RecordingModuleTest {
 protected:
  void SetUp() override {
    set_ = gpu::CreateRecordingDeviceSet({.width = kWidth, .height = kHeight});
    Gfx::InitParams params{.width = kWidth, .height = kHeight, .vertexBufferBytes = 1024};
    ASSERT_TRUE(Gfx::Create(params, set_));
    Gfx::CreateResources(params);
    set_.log->Clear();
  }
};

TEST_F(SmallVertexBufferModule, DrawWhoseVerticesCannotBeReservedBindsNothing) {
  const Brel::BuiltinShaders& shaders = Gfx::State().shaders;
  const auto texture = FakeTexture(4, 4);
  const Brel::D3D11Texture* const textures[] = {texture.get()};
  const float constants[20] = {};
  bool written = false;
  const auto write = [&](void*) { written = true; };
  set_.log->Clear();
  Gfx::Draw({.vertexShader = shaders.Vertex(Brel::BuiltinVertexShader::Textured),
             .pixelShader = shaders.Pixel(Brel::BuiltinPixelKind::Textured),
             .inputLayout = shaders.Layout(Brel::BuiltinInputLayout::PositionUv),
             .blend = Brel::kBlendAlpha,
             .textures = textures,
             .vertexConstants = {constants, sizeof constants},
             .vertices = {.write = write, .bytes = 2048, .stride = 20},
             .vertexCount = 100});
  EXPECT_FALSE(written);
  EXPECT_TRUE(Log().empty()) << Log().front();
}

TEST_F(RecordingModuleTest, DrawItemFieldsLeftAtZeroKeepTheBoundState) {
  const Brel::BuiltinShaders& shaders = Gfx::State().shaders;
  const auto first = FakeTexture(4, 4), second = FakeTexture(2, 2);
  Gfx::SetBlendState(Brel::kBlendMultiply);
  Gfx::SetTexture(first.get(), 0);
  Gfx::SetTexture(second.get(), 1);
  const float pixelConstants[4] = {1, 2, 3, 4};
  Gfx::SetPSConstants(pixelConstants, sizeof pixelConstants);
  const gpu::BoundState before = Bound();
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  set_.log->Clear();

  Gfx::Draw({.vertexShader = shaders.Vertex(Brel::BuiltinVertexShader::Solid),
             .pixelShader = shaders.Pixel(Brel::BuiltinPixelKind::Color),
             .inputLayout = shaders.Layout(Brel::BuiltinInputLayout::Position),
             .vertices = {.data = positions, .bytes = sizeof positions, .stride = 12},
             .vertexCount = 3});
  EXPECT_EQ(Log().back(), "Draw 3 0");
  for (const char* call : {"SetBlendState", "SetPSShaderResource", "SetVSConstantBuffer",
                           "SetPSConstantBuffer", "SetIndexBuffer", "SetRasterizerState"})
    EXPECT_FALSE(LogHas(Log(), call)) << call;
  EXPECT_EQ(Bound().blend, before.blend);
  EXPECT_EQ(Bound().psResources, before.psResources);
  EXPECT_EQ(Bound().topology, gpu::PrimitiveTopology::TriangleList);

  // Named texture slots are bound in order, a null entry unbinding its slot.
  const Brel::D3D11Texture* const textures[] = {second.get(), nullptr};
  Gfx::Draw({.vertexShader = shaders.Vertex(Brel::BuiltinVertexShader::Solid),
             .pixelShader = shaders.Pixel(Brel::BuiltinPixelKind::Color),
             .inputLayout = shaders.Layout(Brel::BuiltinInputLayout::Position),
             .textures = textures,
             .vertices = {.data = positions, .bytes = sizeof positions, .stride = 12},
             .vertexCount = 3});
  EXPECT_EQ(Bound().psResources[0], second->view);
  EXPECT_EQ(Bound().psResources[1], nullptr);
}

}  // namespace
}  // namespace render_test
