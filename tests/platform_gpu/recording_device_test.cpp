#include "platform/gpu/recording/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vemra::gpu {
namespace {

class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set = CreateRecordingDeviceSet({.width = 64, .height = 32});
    ASSERT_NE(set.device, nullptr);
  }
  bool Logged(const std::string& line) const {
    const auto& lines = set.log->Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::shared_ptr<VertexShader> MakeVertexShader() {
    return set.device->CreateVertexShader(
        {.source = "void main() {}", .inputs = {{"POSITION", 0, "position"}, {"TEXCOORD", 0, "uv"}}});
  }
  RecordingDeviceSet set;
};

TEST_F(RecordingDeviceTest, KeepsBoundStateAndLogsBindings) {
  auto blend =
      set.device->CreateBlendState({.enable = true, .src = Blend::SrcAlpha, .dest = Blend::InvSrcAlpha});
  auto vb = set.device->CreateBuffer(
      {.byteWidth = 256, .usage = Usage::Dynamic, .bindFlags = BindVertexBuffer, .cpuAccess = CpuAccessWrite},
      nullptr);
  auto rtv = set.device->CreateRenderTargetView(set.swapChain->GetBuffer());
  ASSERT_TRUE(blend && vb && rtv);
  Context& context = *set.context;
  context.SetBlendState(blend, nullptr, 0xFFFFFFFF);
  context.SetVertexBuffer(2, vb, 20, 64);
  context.SetRenderTargets(rtv, nullptr);
  context.SetViewport({.width = 64, .height = 32});
  context.SetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
  context.Draw(4, 0);

  const BoundState& bound = context.Bound();
  EXPECT_EQ(bound.blend, blend);
  EXPECT_EQ(bound.vertexBuffers[2].buffer, vb);
  EXPECT_EQ(bound.vertexBuffers[2].stride, 20u);
  EXPECT_EQ(bound.vertexBuffers[2].offset, 64u);
  EXPECT_EQ(bound.renderTarget, rtv);
  EXPECT_EQ(bound.viewport.width, 64.0f);
  EXPECT_TRUE(Logged("SetBlendState " + set.log->NameOf(blend.get())));
  EXPECT_TRUE(Logged("SetVertexBuffer 2 " + set.log->NameOf(vb.get()) + " stride=20 offset=64"));
  EXPECT_TRUE(Logged("Draw 4 0"));

  EXPECT_FALSE(context.SetPSShaderResource(kMaxShaderResources, nullptr));
  context.ClearState();
  EXPECT_EQ(context.Bound().blend, nullptr);
  EXPECT_EQ(context.Bound().renderTarget, nullptr);
  EXPECT_EQ(context.Bound().blendFactor, (std::array<float, 4>{1, 1, 1, 1}));
}

TEST_F(RecordingDeviceTest, RefusesInvalidDescriptions) {
  struct Case {
    const char* what;
    BufferDesc desc;
    bool with_data;
  } cases[] = {
      {"immutable without data",
       {.byteWidth = 16, .usage = Usage::Immutable, .bindFlags = BindVertexBuffer},
       false},
      {"dynamic without CPU write",
       {.byteWidth = 16, .usage = Usage::Dynamic, .bindFlags = BindVertexBuffer},
       false},
      {"constant buffer of 20 bytes",
       {.byteWidth = 20,
        .usage = Usage::Dynamic,
        .bindFlags = BindConstantBuffer,
        .cpuAccess = CpuAccessWrite},
       false},
      {"empty buffer", {.byteWidth = 0, .bindFlags = BindIndexBuffer}, false},
      {"bound staging buffer",
       {.byteWidth = 16, .usage = Usage::Staging, .bindFlags = BindVertexBuffer, .cpuAccess = CpuAccessRead},
       false},
  };
  const uint8_t data[32] = {};
  for (const Case& c : cases) {
    EXPECT_EQ(set.device->CreateBuffer(c.desc, c.with_data ? data : nullptr), nullptr) << c.what;
    EXPECT_FALSE(set.device->LastError().empty()) << c.what;
  }
  EXPECT_EQ(
      set.device->CreateTexture2D(
          {.width = 4, .height = 4, .format = Format::BC1_UNorm, .bindFlags = BindRenderTarget}, nullptr),
      nullptr);
  EXPECT_EQ(set.device->CreateTexture2D({.width = 4, .height = 4, .mipLevels = 4}, nullptr), nullptr);
  auto full_chain = set.device->CreateTexture2D({.width = 8, .height = 2, .mipLevels = 0}, nullptr);
  ASSERT_NE(full_chain, nullptr);
  EXPECT_EQ(full_chain->Desc().mipLevels, 4u);
  EXPECT_EQ(set.device->CreateShaderResourceView(full_chain, {.mostDetailedMip = 2, .mipLevels = 3}),
            nullptr);
  auto view = set.device->CreateShaderResourceView(full_chain, {.mostDetailedMip = 1});
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Desc().mipLevels, 3u);
}

TEST_F(RecordingDeviceTest, InputLayoutMustFeedEveryShaderInput) {
  auto vs = MakeVertexShader();
  ASSERT_NE(vs, nullptr);
  const InputElement position{"POSITION", 0, Format::R32G32B32_Float, 0, 0};
  const InputElement uv{"TEXCOORD", 0, Format::R32G32_Float, 0, 12};
  const InputElement uv1{"TEXCOORD", 1, Format::R32G32_Float, 1, 0};
  EXPECT_EQ(set.device->CreateInputLayout({position}, *vs), nullptr);
  EXPECT_EQ(set.device->CreateInputLayout({position, uv1}, *vs), nullptr) << "semantic index differs";
  EXPECT_EQ(set.device->CreateInputLayout({position, uv, uv}, *vs), nullptr) << "one input fed twice";
  EXPECT_NE(set.device->CreateInputLayout({uv, position}, *vs), nullptr) << "order does not matter";
  EXPECT_NE(set.device->CreateInputLayout({position, uv, uv1}, *vs), nullptr) << "extra elements are fine";
}

TEST_F(RecordingDeviceTest, MapsKeepContentsAndCopiesReachStaging) {
  auto dynamic = set.device->CreateBuffer(
      {.byteWidth = 128, .usage = Usage::Dynamic, .bindFlags = BindVertexBuffer, .cpuAccess = CpuAccessWrite},
      nullptr);
  auto staging = set.device->CreateBuffer(
      {.byteWidth = 128, .usage = Usage::Staging, .cpuAccess = CpuAccessRead}, nullptr);
  ASSERT_TRUE(dynamic && staging);
  Context& context = *set.context;
  auto* first = static_cast<uint8_t*>(context.Map(*dynamic, MapType::WriteDiscard).data);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0x11, 64);
  EXPECT_EQ(context.Map(*dynamic, MapType::WriteNoOverwrite).data, nullptr) << "mapped twice";
  context.Unmap(*dynamic);
  auto* second = static_cast<uint8_t*>(context.Map(*dynamic, MapType::WriteNoOverwrite).data);
  ASSERT_NE(second, nullptr);
  std::memset(second + 64, 0x22, 64);
  context.Unmap(*dynamic);
  EXPECT_EQ(context.Map(*dynamic, MapType::Read).data, nullptr) << "dynamic buffers are not readable";

  ASSERT_TRUE(context.CopyResource(*staging, *dynamic));
  auto* read = static_cast<uint8_t*>(context.Map(*staging, MapType::Read).data);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read[0], 0x11) << "no-overwrite keeps the earlier bytes";
  EXPECT_EQ(read[127], 0x22);
  context.Unmap(*staging);
  EXPECT_TRUE(Logged("Map " + set.log->NameOf(dynamic.get()) + " WriteNoOverwrite"));
}

TEST_F(RecordingDeviceTest, SwapChainResizeAndFullscreen) {
  SwapChain& chain = *set.swapChain;
  EXPECT_EQ(chain.GetBuffer()->Desc().width, 64u);
  EXPECT_TRUE(chain.ResizeBuffers(128, 96));
  EXPECT_EQ(chain.GetBuffer()->Desc().height, 96u);
  EXPECT_FALSE(chain.ResizeBuffers(0, 96));
  EXPECT_FALSE(chain.GetFullscreenState());
  EXPECT_TRUE(chain.SetFullscreenState(true));
  EXPECT_TRUE(chain.GetFullscreenState());
  EXPECT_TRUE(chain.Present(1));
  EXPECT_TRUE(Logged("Present 1"));
  EXPECT_EQ(CreateRecordingDeviceSet({}).device, nullptr);
}

}  // namespace
}  // namespace vemra::gpu
