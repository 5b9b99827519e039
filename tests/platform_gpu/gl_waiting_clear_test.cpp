// A clear waits in its texture until something uses the texture: every reader must see it, every
// writer must replace it, and it must land before later drawing.

#include "gl_fixture.h"

#include <functional>

namespace vemra::gpu::testing {
namespace {

const Rgba kRedBytes = {255, 0, 0, 255};
const Rgba kGreenBytes = {0, 255, 0, 255};

class GlWaitingClearTest : public GlPixelTest {
 protected:
  void SetUp() override {
    GlPixelTest::SetUp();
    if (HasFatalFailure()) return;
    texture = device->CreateTexture2D(
        {.width = kSize, .height = kSize, .bindFlags = BindRenderTarget | BindShaderResource}, nullptr);
    ASSERT_NE(texture, nullptr) << device->LastError();
    target = device->CreateRenderTargetView(texture);
    green_texels.assign(size_t(kSize) * kSize * 4, 0);
    for (size_t i = 1; i < green_texels.size(); i += 4) green_texels[i] = green_texels[i + 2] = 255;
  }

  void TearDown() override {
    target.reset();  // before the window goes
    texture.reset();
    GlPixelTest::TearDown();
  }

  // The texture's top-left and bottom-right pixels.
  std::array<Rgba, 2> Corners() {
    const auto pixels = ReadPixels(texture);
    if (pixels.empty()) return {};
    return {pixels.front(), pixels.back()};
  }

  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<RenderTargetView> target;
  std::vector<uint8_t> green_texels;  // RGBA, kSize x kSize
};

TEST_P(GlWaitingClearTest, ReadersSeeTheClear) {
  context->ClearRenderTargetView(*target, kRed);
  context->ClearRenderTargetView(*back_buffer, kBlue);
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(texture));
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), kRedBytes)) << "sampled by a draw";

  context->ClearRenderTargetView(*target, kGreen);
  auto copy = device->CreateTexture2D({.width = kSize, .height = kSize}, nullptr);
  ASSERT_TRUE(context->CopyResource(*copy, *texture));
  DrawQuad(-1, -1, 1, 1, 0.5f, kWhite, device->CreateShaderResourceView(copy));
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), kGreenBytes)) << "copied on the GPU";
}

// A read-back of a colour cleared before reuses the texel GL stored the first time.
TEST_P(GlWaitingClearTest, RepeatedClearsReadBackAsTheFirst) {
  const std::array<float, 4> colour = {0.2f, 0.4f, 0.6f, 0.8f};
  context->ClearRenderTargetView(*target, colour);
  const auto first = ReadPixels(texture);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(Near(first.back(), {51, 102, 153, 204}));
  context->ClearRenderTargetView(*target, colour);
  EXPECT_EQ(ReadPixels(texture), first);
  context->ClearRenderTargetView(*target, kRed);
  EXPECT_TRUE(Near(Corners()[1], kRedBytes));
  context->ClearRenderTargetView(*back_buffer, colour);  // the same colour in BGRA order
  EXPECT_EQ(ReadPixels(gpu.swapChain->GetBuffer()), first);
}

TEST_P(GlWaitingClearTest, WritesReplaceTheClearOrLandAfterIt) {
  const struct {
    const char* name;
    std::function<void()> write;
    Rgba top, bottom;
  } cases[] = {
      {"update",
       [&] {
         ASSERT_TRUE(context->UpdateTexture(*texture, 0, {green_texels.data(), 0}));
       },
       kGreenBytes, kGreenBytes},
      {"copy from staging",
       [&] {
         auto staging = device->CreateTexture2D({.width = kSize,
                                                 .height = kSize,
                                                 .usage = Usage::Staging,
                                                 .bindFlags = BindNone,
                                                 .cpuAccess = CpuAccessRead},
                                                nullptr);
         auto source = MakeTexture(kSize, kSize, Format::R8G8B8A8_UNorm, green_texels.data());
         ASSERT_TRUE(context->CopyResource(*staging, *source));
         ASSERT_TRUE(context->CopyResource(*texture, *staging));
       },
       kGreenBytes, kGreenBytes},
      {"copy on the GPU",
       [&] {
         auto source = MakeTexture(kSize, kSize, Format::R8G8B8A8_UNorm, green_texels.data());
         ASSERT_TRUE(context->CopyResource(*texture, *source));
       },
       kGreenBytes, kGreenBytes},
      {"draw into the top half",
       [&] {
         context->SetRenderTargets(target, nullptr);
         DrawQuad(-1, 0, 1, 1, 0.5f, kGreen);
         BindBackBuffer(false);
       },
       kGreenBytes, kRedBytes},
  };
  for (const auto& c : cases) {
    context->ClearRenderTargetView(*target, kRed);
    c.write();
    const auto corners = Corners();
    EXPECT_TRUE(Near(corners[0], c.top)) << c.name;
    EXPECT_TRUE(Near(corners[1], c.bottom)) << c.name;
  }
}

TEST_P(GlWaitingClearTest, AClearAfterHeldBackDrawsCoversThem) {
  context->ClearRenderTargetView(*back_buffer, kBlue);
  DrawQuad(-1, -1, 1, 1, 0.5f, kRed);
  context->ClearRenderTargetView(*back_buffer, kGreen);
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), kGreenBytes));
}

TEST_P(GlWaitingClearTest, SeparateDepthAndStencilClearsBothTakeEffect) {
  BindBackBuffer(true);
  context->ClearRenderTargetView(*back_buffer, {0, 0, 0, 1});
  context->ClearDepthStencilView(*depth, ClearDepth | ClearStencil, 0.0f, 1);
  DrawQuad(-1, -1, 1, 1, 0.5f, kRed);  // lands the clear above
  context->ClearDepthStencilView(*depth, ClearDepth, 1.0f, 0);
  context->ClearDepthStencilView(*depth, ClearStencil, 0.0f, 0);
  const StencilFaceDesc equal{.func = ComparisonFunc::Equal};
  context->SetDepthStencilState(
      device->CreateDepthStencilState({.stencilEnable = true, .frontFace = equal, .backFace = equal}), 0);
  DrawQuad(-1, -1, 1, 1, 0.5f, kGreen);  // passes only with depth 1 and stencil 0
  EXPECT_TRUE(Near(BackBufferPixel(4, 4), kGreenBytes));
}

INSTANTIATE_TEST_SUITE_P(Backends, GlWaitingClearTest, GlBackendVariants(), GlBackendName);

}  // namespace
}  // namespace vemra::gpu::testing
