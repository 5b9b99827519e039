// What Present puts in the window, and clears through a bound framebuffer whose attachments differ in
// size. The window is read back after the swap: the hidden window's surface keeps its contents.

#include "gl_fixture.h"

#include <epoxy/gl.h>

namespace vemra::gpu::testing {
namespace {

const Rgba kRedBytes = {255, 0, 0, 255};
const Rgba kGreenBytes = {0, 255, 0, 255};
const Rgba kBlackBytes = {0, 0, 0, 255};

// The window's pixel (x, y), y counted from the top like the back buffer's rows.
Rgba WindowPixel(int x, int y, int window_height) {
  GLint read_framebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  unsigned char pixel[4] = {};
  glReadPixels(x, window_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_framebuffer));
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

TEST_P(GlPixelTest, PresentShowsTheBackBufferUpright) {
  context->ClearRenderTargetView(*back_buffer, {0, 1, 0, 1});
  DrawQuad(-1, 0, 1, 1, 0.5f, {1, 0, 0, 1});  // the top half
  ASSERT_TRUE(gpu.swapChain->Present(0));
  const int size = int(kSize);
  EXPECT_TRUE(Near(WindowPixel(0, 0, size), kRedBytes));
  EXPECT_TRUE(Near(WindowPixel(size - 1, size / 2 - 1, size), kRedBytes));
  EXPECT_TRUE(Near(WindowPixel(0, size / 2, size), kGreenBytes));
  EXPECT_TRUE(Near(WindowPixel(size - 1, size - 1, size), kGreenBytes));
}

TEST_P(GlPixelTest, UnstretchedSmallerBackBufferIsCentredOnBlack) {
  std::string error;
  auto window2 =
      platform::Window::Create({.width = 16, .height = 16, .caption = "gpu", .visible = false}, &error);
  ASSERT_NE(window2, nullptr) << error;
  auto set = CreateGlDeviceSet(*window2, {.width = 8, .height = 8, .stretch = false}, GetParam(), &error);
  ASSERT_NE(set.device, nullptr) << error;
  auto view = set.device->CreateRenderTargetView(set.swapChain->GetBuffer());
  set.context->ClearRenderTargetView(*view, {1, 0, 0, 1});
  // The border must turn black whatever the window held before; Present binds the window itself.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(set.swapChain->Present(0));
  EXPECT_TRUE(Near(WindowPixel(4, 4, 16), kRedBytes));
  EXPECT_TRUE(Near(WindowPixel(11, 11, 16), kRedBytes));
  EXPECT_TRUE(Near(WindowPixel(3, 3, 16), kBlackBytes));
  EXPECT_TRUE(Near(WindowPixel(12, 12, 16), kBlackBytes));
  EXPECT_TRUE(Near(WindowPixel(0, 15, 16), kBlackBytes));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  view.reset();
  set = {};
  window2.reset();
  ASSERT_TRUE(device->MakeCurrentOnThisThread());
}

// A back buffer holding only a clear reaches the window without a blit; the window must show what the
// blit of it shows, and the clear must stay in the back buffer for later drawing.
TEST_P(GlPixelTest, AClearedBackBufferShowsAsItsBlitWould) {
  const int size = int(kSize);
  const std::array<float, 4> colours[] = {
      {0.2f, 0.4f, 0.6f, 0.8f}, {0.5f, 0.25f, 0.75f, 1}, {-1, 2, 0.5f, 0}};
  for (const auto& colour : colours) {
    context->ClearRenderTargetView(*back_buffer, colour);
    ASSERT_TRUE(gpu.swapChain->Present(0));
    const Rgba cleared = WindowPixel(3, 5, size);
    const Rgba stored =
        BackBufferPixel(3, 5);  // lands the clear in the back buffer, so the next present blits
    ASSERT_TRUE(gpu.swapChain->Present(0));
    EXPECT_EQ(WindowPixel(3, 5, size), cleared);
    EXPECT_EQ(WindowPixel(size - 1, size - 1, size), cleared);
    EXPECT_EQ((Rgba{stored[0], stored[1], stored[2], 0}), (Rgba{cleared[0], cleared[1], cleared[2], 0}));
  }

  context->ClearRenderTargetView(*back_buffer, {0, 1, 0, 1});
  ASSERT_TRUE(gpu.swapChain->Present(0));
  DrawQuad(-1, 0, 1, 1, 0.5f, {1, 0, 0, 1});  // the top half, over the presented clear
  ASSERT_TRUE(gpu.swapChain->Present(0));
  EXPECT_TRUE(Near(WindowPixel(0, 0, size), kRedBytes));
  EXPECT_TRUE(Near(WindowPixel(size - 1, size - 1, size), kGreenBytes));
}

TEST_P(GlPixelTest, ClearsReachBeyondASmallerBoundAttachment) {
  auto small_depth = device->CreateDepthStencilView(device->CreateTexture2D(
      {.width = 8, .height = 8, .format = Format::D24_UNorm_S8_UInt, .bindFlags = BindDepthStencil},
      nullptr));
  ASSERT_NE(small_depth, nullptr) << device->LastError();
  context->SetRenderTargets(back_buffer, small_depth);
  context->ClearRenderTargetView(*back_buffer, {1, 0, 0, 1});
  EXPECT_TRUE(Near(BackBufferPixel(0, 0), kRedBytes));
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), kRedBytes));
  context->ClearDepthStencilView(*small_depth, ClearDepth | ClearStencil, 1.0f, 0);
  context->ClearRenderTargetView(*back_buffer, {0, 1, 0, 1});
  EXPECT_TRUE(Near(BackBufferPixel(kSize - 1, kSize - 1), kGreenBytes));
}

}  // namespace
}  // namespace vemra::gpu::testing
