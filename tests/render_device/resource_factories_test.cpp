#include "support/render/recording_module.h"

#include "render/device/builtin_shaders.h"
#include "render/device/resource_factories.h"

namespace render_test {
namespace {

using Brel::InputElementRecord;

TEST_F(RecordingModuleTest, BuffersAreImmutableWithDataAndDynamicWithout) {
  const float data[10] = {};
  auto immutable = Gfx::CreateVertexBuffer(sizeof data, 20, data);
  ASSERT_NE(immutable, nullptr);
  EXPECT_EQ(immutable->stride, 20u);
  EXPECT_EQ(immutable->buffer->Desc().usage, gpu::Usage::Immutable);
  EXPECT_EQ(immutable->buffer->Desc().cpuAccess, gpu::CpuAccessNone);
  EXPECT_EQ(immutable->buffer->Desc().bindFlags, gpu::BindVertexBuffer);

  auto dynamic = Gfx::CreateVertexBuffer(sizeof data, 20, nullptr);
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(dynamic->buffer->Desc().usage, gpu::Usage::Dynamic);
  EXPECT_NE(Gfx::GetContext().Map(*dynamic->buffer, gpu::MapType::WriteDiscard).data, nullptr);
  Gfx::GetContext().Unmap(*dynamic->buffer);

  EXPECT_EQ(Gfx::CreateIndexBuffer(12, nullptr)->buffer->Desc().bindFlags, gpu::BindIndexBuffer);
  EXPECT_EQ(Gfx::CreateConstantBuffer(16, nullptr)->buffer->Desc().bindFlags, gpu::BindConstantBuffer);
  // Refusals give an empty pointer.
  EXPECT_EQ(Gfx::CreateVertexBuffer(0, 20, nullptr), nullptr);
}

TEST_F(RecordingModuleTest, RenderTargetIsAnRgbaTextureWithAllThreeViews) {
  auto target = Gfx::CreateRenderTarget(256, 128);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width, 256);
  EXPECT_EQ(target->imageWidth, 256);
  EXPECT_EQ(target->height, 128);
  EXPECT_EQ(target->imageHeight, 128);
  EXPECT_EQ(target->texture->Desc().format, gpu::Format::R8G8B8A8_UNorm);
  EXPECT_EQ(target->texture->Desc().bindFlags, gpu::BindRenderTarget | gpu::BindShaderResource);
  ASSERT_NE(target->view, nullptr);
  EXPECT_EQ(target->view->Texture(), target->texture);
  ASSERT_NE(target->rtv, nullptr);
  EXPECT_EQ(Gfx::CreateRenderTarget(0, 16), nullptr);
}

TEST_F(RecordingModuleTest, ShadersKeepTheirDescriptionAndRefusalsAreEmpty) {
  const gpu::VertexShaderDesc desc = Brel::BuiltinVertexShaderDesc(2);
  auto shader = Gfx::CreateVertexShader(desc);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->shader->Desc().source, desc.source);
  EXPECT_EQ(Gfx::CreateVertexShader({}), nullptr);
  EXPECT_EQ(Gfx::CreatePixelShader({}), nullptr);
}

TEST_F(RecordingModuleTest, InputLayoutMustMatchTheSignatureInCountAndOrder) {
  // Shader 3 takes POSITION, COLOR, TEXCOORD.
  const Brel::D3D11VertexShader& shader =
      *Gfx::State().shaders.Vertex(Brel::BuiltinVertexShader::VertexColored);
  const InputElementRecord position{0, 0, Brel::kInputFloat3, 0, Brel::kSemanticPosition, 0};
  const InputElementRecord color{0, 12, Brel::kInputUNorm4, 0, Brel::kSemanticColor, 0};
  const InputElementRecord texcoord{0, 16, Brel::kInputFloat2, 0, Brel::kSemanticTexcoord, 0};
  struct Case {
    const char* what;
    std::vector<InputElementRecord> table;
    bool made;
  };
  const Case cases[] = {
      {"matching", {position, color, texcoord}, true},
      {"two of three", {position, color}, false},
      {"reordered", {position, texcoord, color}, false},
      {"unknown format", {position, {0, 12, 9, 0, Brel::kSemanticColor, 0}, texcoord}, false},
      {"unknown semantic", {position, color, {0, 16, Brel::kInputFloat2, 0, 9, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_.log->Clear();
    auto layout = Gfx::CreateInputLayout(c.table.data(), uint32_t(c.table.size()), shader);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->layout != nullptr, c.made);
    // A refused table never reaches the device.
    EXPECT_EQ(LinesStartingWith("CreateInputLayout").size(), c.made ? 1u : 0u);
  }
  std::vector<InputElementRecord> too_many(Brel::kMaxInputElements + 1, position);
  EXPECT_EQ(Gfx::CreateInputLayout(too_many.data(), uint32_t(too_many.size()), shader)->layout, nullptr);
}

TEST_F(RecordingModuleTest, SemanticIndicesAreLeftToTheDevice) {
  // The table's semantic index is passed on as given; the device matches it against the shader's.
  const Brel::D3D11VertexShader& shader = *Gfx::State().shaders.Vertex(Brel::BuiltinVertexShader::Textured);
  const InputElementRecord table[] = {{0, 0, Brel::kInputFloat3, 0, Brel::kSemanticPosition, 0},
                                      {0, 12, Brel::kInputFloat2, 0, Brel::kSemanticTexcoord, 1}};
  auto layout = Gfx::CreateInputLayout(table, 2, shader);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->layout, nullptr);
  EXPECT_EQ(LinesStartingWith("CreateInputLayout failed").size(), 1u);
}

}  // namespace
}  // namespace render_test
