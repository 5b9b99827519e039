#include "support/render/gl_module.h"
#include "png_file.h"

#include "host/crash/crash_window_image.h"
#include "platform/window/window.h"
#include "render/capture/crash_frame_copy.h"
#include "render/capture/window_image.h"
#include "render/device/resource_factories.h"

#include <filesystem>
#include <tuple>

namespace render_test {
namespace {

constexpr int kExact = 1;
constexpr Rgba kBackground = {0x99, 0x66, 0x33, 255};

// A frame cleared to kBackground, with an orange 8 x 4 rectangle at the top left when `drawn`.
void PresentFrame(bool drawn) {
  Gfx::BeginFrame();
  Gfx::Clear(0xFF336699u);
  if (drawn) Gfx::DrawRect({1, 0.5f, 0.25f, 1}, 0, 0, 8, 4);
  ASSERT_TRUE(Gfx::Present());
}

TEST_P(GlModuleTest, ClearColoursTakeRedFromTheLowestByte) {
  const struct {
    std::uint32_t color;
    Rgba expected;
  } cases[] = {{0xFF0000FFu, {255, 0, 0, 255}}, {0u, {0, 0, 0, 0}}, {0x80402010u, {16, 32, 64, 128}}};
  for (const auto& c : cases) {
    Gfx::Clear(c.color);
    const Picture picture = ReadBackBuffer();
    EXPECT_TRUE(Near(picture.At(0, 0), c.expected, kExact));
    EXPECT_TRUE(Near(picture.At(kSize - 1, kSize - 1), c.expected, kExact));
  }
}

TEST_P(GlModuleTest, DrawRectCoversPixelsCountedFromTheTopLeft) {
  Gfx::Clear(0xFF000000u);
  Gfx::DrawRect({1, 0, 0, 1}, 0, 0, 16, 8);
  const Picture picture = ReadBackBuffer();
  EXPECT_TRUE(Near(picture.At(0, 0), {255, 0, 0, 255}, kExact));
  EXPECT_TRUE(Near(picture.At(15, 7), {255, 0, 0, 255}, kExact));
  EXPECT_TRUE(Near(picture.At(16, 7), {0, 0, 0, 255}, kExact));
  EXPECT_TRUE(Near(picture.At(15, 8), {0, 0, 0, 255}, kExact));
  EXPECT_TRUE(Near(picture.At(0, kSize - 1), {0, 0, 0, 255}, kExact));

  // The whole target, under alpha blending with alpha 0, leaves the colour (alpha takes the source's).
  Gfx::Clear(0xFF336699u);
  Gfx::SetBlendState(Brel::kBlendAlpha);
  Gfx::DrawRect({0, 1, 0, 0}, 0, 0, kSize, kSize);
  EXPECT_TRUE(Near(ReadBackBuffer().At(40, 40), {0x99, 0x66, 0x33, 0}, kExact));
}

TEST_P(GlModuleTest, EachBlendStateCombinesAsItsTableEntrySays) {
  // Destination (0.2, 0.4, 0.6, 0.8), source (0.8, 0.6, 0.2, 0.5).
  const std::array<float, 4> d = {51 / 255.f, 102 / 255.f, 153 / 255.f, 204 / 255.f};
  const std::array<float, 4> s = {0.8f, 0.6f, 0.2f, 0.5f};
  auto each = [](auto f) {
    std::array<float, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = f(i);
    return out;
  };
  const std::array<float, 4> expected[7] = {
      s,
      each([&](int i) { return i < 3 ? s[i] * s[3] + d[i] * (1 - s[3]) : s[3]; }),
      each([&](int i) { return i < 3 ? s[i] * s[3] + d[i] : s[3]; }),
      each([&](int i) { return i < 3 ? d[i] - s[i] * s[3] : s[3]; }),
      each([&](int i) { return i < 3 ? d[i] * s[i] : s[3]; }),
      d,
      each([&](int i) { return i < 3 ? s[i] * (1 - d[i]) + d[i] : s[3] * (1 - d[3]) + d[3]; }),
  };
  for (int index = 0; index < 7; ++index) {
    SCOPED_TRACE(index);
    Gfx::Clear(0xCC996633u);
    Gfx::SetBlendState(index);
    Gfx::DrawRect(s, 0, 0, kSize, kSize);
    EXPECT_TRUE(Near(ReadBackBuffer().At(20, 20), ToBytes(expected[index]), 2));
  }
}

TEST_P(GlModuleTest, DepthTestAndWriteFlags) {
  struct Case {
    bool first_write;  // depth write while the first rectangle is drawn (depth test on)
    bool second_test;  // depth test for the second rectangle at the same depth
    Rgba expected;
  };
  const Case cases[] = {
      {true, true, {255, 0, 0, 255}},   // 0.5 is not less than the written 0.5
      {false, true, {0, 255, 0, 255}},  // nothing was written: 0.5 < 1
      {true, false, {0, 255, 0, 255}},  // no test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first_write << c.second_test);
    Gfx::Clear(0xFF000000u);
    Gfx::SetZTest(true);
    Gfx::SetZWrite(c.first_write);
    Gfx::DrawRect({1, 0, 0, 1}, 0, 0, kSize, kSize);
    Gfx::SetZWrite(false);
    Gfx::SetZTest(c.second_test);
    Gfx::DrawRect({0, 1, 0, 1}, 0, 0, kSize, kSize);
    EXPECT_TRUE(Near(ReadBackBuffer().At(30, 30), c.expected, kExact));
  }
}

TEST_P(GlModuleTest, StencilSetsWriteThenSelectEqualAndNotEqual) {
  const auto& table = Gfx::State().states.depthStencil;
  Gfx::Clear(0xFF000000u);
  // The stencil layer code binds these entries itself with its own reference value.
  Gfx::SetBlendState(Brel::kBlendNoColorWrite);
  Gfx::GetContext().SetDepthStencilState(table[1][0], 1);
  Gfx::DrawRect({1, 1, 1, 1}, 0, 0, kSize / 2, kSize);
  Gfx::SetBlendState(Brel::kBlendOpaque);
  Gfx::GetContext().SetDepthStencilState(table[2][0], 1);
  Gfx::DrawRect({0, 1, 0, 1}, 0, 0, kSize, kSize);
  Gfx::GetContext().SetDepthStencilState(table[3][0], 1);
  Gfx::DrawRect({0, 0, 1, 1}, 0, 0, kSize, kSize);
  const Picture picture = ReadBackBuffer();
  EXPECT_TRUE(Near(picture.At(5, 5), {0, 255, 0, 255}, kExact));
  EXPECT_TRUE(Near(picture.At(kSize - 5, 5), {0, 0, 255, 255}, kExact));

  // Clear resets the stencil to 0: "equal 1" then draws nothing.
  Gfx::Clear(0xFF000000u);
  Gfx::GetContext().SetDepthStencilState(table[2][0], 1);
  Gfx::DrawRect({0, 1, 0, 1}, 0, 0, kSize, kSize);
  EXPECT_TRUE(Near(ReadBackBuffer().At(5, 5), {0, 0, 0, 255}, kExact));
}

TEST_P(GlModuleTest, RenderTargetRoundTripKeepsTheTopRowOnTop) {
  auto target = Gfx::CreateRenderTarget(16, 16);
  ASSERT_NE(target, nullptr);
  Gfx::SetRenderTarget(target.get());
  Gfx::GetContext().ClearRenderTargetView(*target->rtv, {0, 0, 1, 1});
  Gfx::DrawRect({1, 0, 0, 1}, 0, 0, 8, 8);
  const Picture direct = Read(target->texture.get());
  EXPECT_TRUE(Near(direct.At(0, 0), {255, 0, 0, 255}, kExact));
  EXPECT_TRUE(Near(direct.At(12, 12), {0, 0, 255, 255}, kExact));

  Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
  Gfx::Clear(0u);
  SetTransformAndColor({1, 1, 1, 1});
  UseTexturedShaders(2, target.get(), 2);
  DrawFullQuad();
  const Picture shown = ReadBackBuffer();
  EXPECT_TRUE(Near(shown.At(3, 3), {255, 0, 0, 255}, kExact));
  EXPECT_TRUE(Near(shown.At(kSize - 3, 3), {0, 0, 255, 255}, kExact));
  EXPECT_TRUE(Near(shown.At(3, kSize - 3), {0, 0, 255, 255}, kExact));
}

TEST_P(GlModuleTest, ScreenshotPngHoldsTheBackBufferAsRgb) {
  Gfx::Clear(0xFFFF0000u);  // blue
  Gfx::DrawRect({1, 0.5f, 0, 1}, 0, 0, 10, 5);
  const std::string path = TempPath("screenshot.png");
  ASSERT_TRUE(Gfx::State().backBuffer->SaveToPNG(path.c_str()));
  PngImage png;
  ASSERT_TRUE(ReadPng(path, png));
  EXPECT_EQ(png.width, kSize);
  EXPECT_EQ(png.height, kSize);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
  const uint8_t* corner = png.Pixel(0, 0);
  EXPECT_TRUE(Near({corner[0], corner[1], corner[2], 0}, {255, 128, 0, 0}, kExact));
  const uint8_t* outside = png.Pixel(10, 5);
  EXPECT_TRUE(Near({outside[0], outside[1], outside[2], 0}, {0, 0, 255, 0}, kExact));
  const uint8_t* last = png.Pixel(kSize - 1, kSize - 1);
  EXPECT_TRUE(Near({last[0], last[1], last[2], 0}, {0, 0, 255, 0}, kExact));
  std::filesystem::remove(path);
}

TEST_P(GlModuleTest, WindowImageIsTopDownBgra) {
  Gfx::Clear(0xFF000000u);
  Gfx::DrawRect({1, 0.5f, 0.25f, 1}, 0, 0, 4, 2);
  Gfx::WindowImage image;
  ASSERT_TRUE(Gfx::CaptureWindowImage(image));
  EXPECT_EQ(image.width, kSize);
  EXPECT_EQ(image.height, kSize);
  ASSERT_EQ(image.bgra.size(), size_t(kSize) * kSize * 4);
  const uint8_t* first = image.bgra.data();
  EXPECT_TRUE(Near({first[0], first[1], first[2], first[3]}, {64, 128, 255, 255}, kExact));
  const uint8_t* below = image.bgra.data() + size_t(2) * kSize * 4;
  EXPECT_TRUE(Near({below[0], below[1], below[2], below[3]}, {0, 0, 0, 255}, kExact));
}

TEST_P(GlModuleTest, PresentShowsTheFrameWithAndWithoutVerticalSync) {
  for (const bool vsync : {false, true}) {
    SCOPED_TRACE(vsync ? "vertical sync" : "no vertical sync");
    const Rgba color = vsync ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    Gfx::State().vsync = vsync;
    Gfx::BeginFrame();
    Gfx::Clear(vsync ? 0xFF0000FFu : 0xFF00FF00u);
    // The offscreen driver may refuse a swap interval; the frame still goes out.
    const bool presented = Gfx::Present();
    if (!vsync) {
      EXPECT_TRUE(presented);
    }
    EXPECT_TRUE(Near(WindowPixel(kSize / 2, kSize / 2), color, kExact));
  }
}

// The window and a screenshot taken after the present show the same frame, whether the back buffer
// was drawn on or only cleared.
TEST_P(GlModuleTest, WindowAndScreenshotAgree) {
  const struct {
    const char* name;
    bool drawn;
    Rgba topLeft;
  } frames[] = {{"cleared", false, {0x99, 0x66, 0x33, 255}},
                {"drawn on", true, {255, 128, 64, 255}},
                {"cleared again", false, {0x99, 0x66, 0x33, 255}}};
  const std::string path = TempPath("frame.png");
  for (const auto& frame : frames) {
    PresentFrame(frame.drawn);
    ASSERT_TRUE(Gfx::State().backBuffer->SaveToPNG(path.c_str()));
    PngImage png;
    ASSERT_TRUE(ReadPng(path, png));
    for (const auto& [x, y, expected] :
         {std::tuple{0u, 0u, frame.topLeft}, {kSize - 1, kSize - 1, kBackground}}) {
      const Rgba shown = WindowPixel(x, y);
      EXPECT_TRUE(Near(shown, expected, kExact)) << frame.name;
      const std::uint8_t* p = png.Pixel(x, y);
      EXPECT_EQ((Rgba{p[0], p[1], p[2], shown[3]}), shown) << frame.name;
    }
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Backend, GlModuleTest, ::testing::Bool(), ClipControlName);

// The module's own GL set-up on a window.
TEST(GlModuleWindowSize, ZeroSizeTakesTheWindowClientArea) {
  auto window = vemra::platform::Window::Create({.width = 40, .height = 30, .visible = false});
  ASSERT_NE(window, nullptr);
  Gfx::InitParams params{.width = 0, .height = 30, .window = window.get()};
  ASSERT_TRUE(Gfx::Create(params));
  Gfx::CreateResources(params);
  ASSERT_NE(Gfx::State().backBuffer, nullptr);
  EXPECT_EQ(Gfx::State().backBuffer->width, 40);
  EXPECT_EQ(Gfx::State().backBuffer->height, 30);
  EXPECT_EQ(Gfx::State().depthStencil->texture->Desc().width, 40u);
  Gfx::Release();
}

// The crash handler takes a frame once per process (the writer then stops for good), so one backend
// checks the copy: presented every frame, it must hold the last frame, a cleared one after a drawn one.
class GlFrameCopyTest : public GlModuleTest {
 protected:
  static void ResizeBackBuffer(std::uint32_t width, std::uint32_t height) {
    ASSERT_TRUE(Gfx::GetSwapChain().ResizeBuffers(width, height));
    Gfx::State().swapChainDesc = Gfx::GetSwapChain().Desc();
    Gfx::CreateBackBuffer();
  }
};

TEST_P(GlFrameCopyTest, HoldsTheLastPresentedFrame) {
  Gfx::CopyFramesForCrashRecord(1);
  // A copy at another size first: the staging texture kept between copies must follow the size.
  ResizeBackBuffer(kSize / 2, kSize / 4);
  PresentFrame(true);
  ResizeBackBuffer(kSize, kSize);
  PresentFrame(true);
  PresentFrame(false);
  Brel::CrashWindowImageView copy;
  ASSERT_TRUE(Brel::GetCrashWindowImageSource()(copy));
  ASSERT_EQ(copy.width, kSize);
  ASSERT_EQ(copy.height, kSize);
  for (const auto& [x, y] : {std::pair{0u, 0u}, {kSize - 1, kSize - 1}}) {
    const std::uint8_t* c = copy.bgra + (size_t(y) * kSize + x) * 4;
    const Rgba shown = WindowPixel(x, y);
    EXPECT_TRUE(Near(shown, kBackground, kExact));
    EXPECT_EQ((Rgba{c[2], c[1], c[0], shown[3]}), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Backend, GlFrameCopyTest, ::testing::Values(true), ClipControlName);

}  // namespace
}  // namespace render_test
