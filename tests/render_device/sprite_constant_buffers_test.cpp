#include "render/bridge/sprite_constant_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gpu/recording/recording_device.h"

namespace {

namespace gpu = vemra::gpu;

// The recording device, except that buffers cannot be made.
class NoBufferDevice final : public gpu::Device {
 public:
  explicit NoBufferDevice(gpu::Device& inner) : inner_(inner) {}
  std::shared_ptr<gpu::Buffer> CreateBuffer(const gpu::BufferDesc&, const void*) override { return nullptr; }
  std::shared_ptr<gpu::Texture2D> CreateTexture2D(const gpu::Texture2DDesc& d,
                                                  const gpu::SubresourceData* m) override {
    return inner_.CreateTexture2D(d, m);
  }
  std::shared_ptr<gpu::ShaderResourceView> CreateShaderResourceView(
      const std::shared_ptr<gpu::Texture2D>& t, const gpu::ShaderResourceViewDesc& d) override {
    return inner_.CreateShaderResourceView(t, d);
  }
  std::shared_ptr<gpu::RenderTargetView> CreateRenderTargetView(
      const std::shared_ptr<gpu::Texture2D>& t) override {
    return inner_.CreateRenderTargetView(t);
  }
  std::shared_ptr<gpu::DepthStencilView> CreateDepthStencilView(
      const std::shared_ptr<gpu::Texture2D>& t) override {
    return inner_.CreateDepthStencilView(t);
  }
  std::shared_ptr<gpu::BlendState> CreateBlendState(const gpu::BlendDesc& d) override {
    return inner_.CreateBlendState(d);
  }
  std::shared_ptr<gpu::RasterizerState> CreateRasterizerState(const gpu::RasterizerDesc& d) override {
    return inner_.CreateRasterizerState(d);
  }
  std::shared_ptr<gpu::DepthStencilState> CreateDepthStencilState(const gpu::DepthStencilDesc& d) override {
    return inner_.CreateDepthStencilState(d);
  }
  std::shared_ptr<gpu::SamplerState> CreateSamplerState(const gpu::SamplerDesc& d) override {
    return inner_.CreateSamplerState(d);
  }
  std::shared_ptr<gpu::VertexShader> CreateVertexShader(const gpu::VertexShaderDesc& d) override {
    return inner_.CreateVertexShader(d);
  }
  std::shared_ptr<gpu::PixelShader> CreatePixelShader(const gpu::PixelShaderDesc& d) override {
    return inner_.CreatePixelShader(d);
  }
  std::shared_ptr<gpu::InputLayout> CreateInputLayout(const std::vector<gpu::InputElement>& e,
                                                      const gpu::VertexShader& s) override {
    return inner_.CreateInputLayout(e, s);
  }
  bool SupportsFormat(gpu::Format f, uint32_t b) const override { return inner_.SupportsFormat(f, b); }
  bool MakeCurrentOnThisThread() override { return true; }
  void ReleaseFromThisThread() override {}

 private:
  gpu::Device& inner_;
};

Qel::ConstantBufferSprite Numbered(float first) {
  Qel::ConstantBufferSprite constants;
  for (int i = 0; i < 16; ++i) constants.values[i] = first + float(i);
  return constants;
}

bool SameBytes(const std::vector<std::uint8_t>& contents, const Qel::ConstantBufferSprite& constants) {
  return contents.size() == sizeof constants &&
         std::memcmp(contents.data(), &constants, sizeof constants) == 0;
}

class SpriteConstantBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { set_ = gpu::CreateRecordingDeviceSet({.width = 16, .height = 16}); }
  long Count(const std::string& prefix) const {
    const auto& lines = set_.log->Lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  gpu::RecordingDeviceSet set_;
};

// Both stages, one table: where each holder binds its buffer and where it must not.
TEST_F(SpriteConstantBufferTest, ApplyMakesTheBufferOnceUploadsEachTimeAndBindsSlotZero) {
  Qel::DXPixelShaderCB<Qel::ConstantBufferSprite> pixel;
  Qel::DXVertexShaderCB<Qel::ConstantBufferSprite> vertex;
  const gpu::BoundState& bound = set_.context->Bound();
  struct Stage {
    Qel::DXConstantBuffer<Qel::ConstantBufferSprite>* holder;
    std::function<int()> apply;
    const std::shared_ptr<gpu::Buffer>* own;
    const std::shared_ptr<gpu::Buffer>* other;
  } stages[] = {
      {&pixel, [&] { return pixel.Apply(*set_.device, *set_.context); }, &bound.psConstantBuffers[0],
       &bound.vsConstantBuffers[0]},
      {&vertex, [&] { return vertex.Apply(*set_.device, *set_.context); }, &bound.vsConstantBuffers[0],
       &bound.psConstantBuffers[0]},
  };
  for (Stage& stage : stages) {
    set_.context->ClearState();
    set_.log->Clear();
    EXPECT_FALSE(stage.holder->Created());
    stage.holder->constants = Numbered(1);
    EXPECT_EQ(stage.apply(), 0);
    ASSERT_TRUE(stage.holder->Created());
    const gpu::Buffer& buffer = *stage.holder->Buffer();
    EXPECT_EQ(buffer.Desc().byteWidth, 64u);
    EXPECT_EQ(buffer.Desc().usage, gpu::Usage::Default);
    EXPECT_EQ(buffer.Desc().bindFlags, gpu::BindConstantBuffer);
    EXPECT_EQ(buffer.Desc().cpuAccess, gpu::CpuAccessNone);
    EXPECT_TRUE(SameBytes(gpu::RecordedContents(buffer), Numbered(1)));
    EXPECT_EQ(stage.own->get(), &buffer);
    EXPECT_EQ(*stage.other, nullptr);

    stage.holder->constants = Numbered(40);
    EXPECT_EQ(stage.apply(), 0);
    EXPECT_EQ(stage.holder->Buffer().get(), &buffer) << "made once";
    EXPECT_TRUE(SameBytes(gpu::RecordedContents(buffer), Numbered(40)));
    EXPECT_EQ(Count("CreateBuffer"), 1);
    EXPECT_EQ(Count("UpdateBuffer"), 2);
  }
}

TEST_F(SpriteConstantBufferTest, ABufferThatCannotBeMadeIsNotUploadedAndItsStageGetsNull) {
  NoBufferDevice device(*set_.device);
  auto stale = set_.device->CreateBuffer({.byteWidth = 64, .bindFlags = gpu::BindConstantBuffer}, nullptr);
  set_.context->SetPSConstantBuffer(0, stale);
  set_.context->SetVSConstantBuffer(0, stale);
  set_.log->Clear();

  Qel::DXPixelShaderCB<Qel::ConstantBufferSprite> pixel;
  Qel::DXVertexShaderCB<Qel::ConstantBufferSprite> vertex;
  EXPECT_EQ(pixel.Apply(device, *set_.context), 0);
  EXPECT_EQ(vertex.Apply(device, *set_.context), 0);
  EXPECT_FALSE(pixel.Created());
  EXPECT_FALSE(vertex.Created());
  EXPECT_EQ(set_.context->Bound().psConstantBuffers[0], nullptr);
  EXPECT_EQ(set_.context->Bound().vsConstantBuffers[0], nullptr);
  EXPECT_EQ(Count("UpdateBuffer"), 0);

  // A device that can make it again gets it made at the next use.
  pixel.Update(*set_.device, *set_.context);
  EXPECT_TRUE(pixel.Created());
}

}  // namespace
