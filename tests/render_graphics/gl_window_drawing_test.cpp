// The back buffer drawn straight into the window gives the pictures of the back buffer drawn into its
// texture and blitted at the present: in the window after each present, in the back buffer read back
// after them, when a frame leaves the window half-way (a depth test, a copy of the back buffer, a render
// target) and when it draws on the last frame's picture without a clear.

#include "support/render/gl_module.h"

#include "framework/actor/camera.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/window/window.h"
#include "render/device/resource_factories.h"
#include "render/primitives/camera.h"
#include "render/primitives/primitive.h"

#include <epoxy/gl.h>

namespace render_test {
namespace {

constexpr std::uint32_t kSize = 48;

// The window after each frame's present, and the back buffer read back after the last one.
struct FrameRun {
  std::vector<std::vector<std::uint8_t>> windows;
  std::vector<std::uint8_t> backBuffer;
  bool lastFrameDrewIntoWindow = false;
};

std::vector<std::uint8_t> WindowPicture() {
  std::vector<std::uint8_t> rows(kSize * kSize * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, GLsizei(kSize), GLsizei(kSize), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  std::vector<std::uint8_t> topFirst;
  for (std::uint32_t y = kSize; y-- > 0;)
    topFirst.insert(topFirst.end(), rows.begin() + y * kSize * 4, rows.begin() + (y + 1) * kSize * 4);
  return topFirst;
}

std::shared_ptr<Brel::D3D11Texture> SmallTexture() {
  return MakeRgbaTexture(2, 2,
                         {{255, 255, 255, 255}, {255, 128, 0, 200}, {0, 128, 255, 255}, {40, 250, 90, 128}});
}

// Blended sprites of `texture`, each turned by `turn` radians more than the one before, their edges
// through pixel centres.
void DrawSprites(const std::shared_ptr<Brel::D3D11Texture>& texture, int count, int seed, float scale = 5.5f,
                 float turn = 0) {
  for (int i = 0; i < count; ++i) {
    Brel::Sprite sprite;
    sprite.SetTexture(texture, 0.0f, 0.0f, float(texture->width), float(texture->height));
    sprite.SetBlend(1 + (i + seed) % 3);
    sprite.Scale(scale, scale, 1);
    sprite.Rotate(0, 0, turn * float(i + seed));
    sprite.Translate(float((i * 7 + seed) % 47) + 0.5f, float((i * 13 + seed) % 43) + 0.5f, 0);
    sprite.Draw(Brel::MatrixIdentity(), {float(i % 3) / 2, float(i % 7) / 6, float(i % 11) / 10, 0.7f});
  }
}

// Two frames of `scene` (frame number, the scene's texture): the first clears, the second draws on the
// first's picture.
FrameRun DrawFrames(bool intoWindow, void (*scene)(int, const std::shared_ptr<Brel::D3D11Texture>&)) {
  FrameRun run;
  const auto window = OpenGlModule(kSize, {.allowDrawIntoWindow = intoWindow});
  if (!window) return run;
  {
    const auto texture = SmallTexture();
    Torvan::Camera2D camera;
    auto slot = std::make_shared<Torvan::DrawCommandSlot>();
    camera.ConnectRenderSlot({slot}, 0);
    for (int frame = 0; frame < 2; ++frame) {
      Gfx::BeginFrame();
      if (frame == 0) Gfx::Clear(0x80203040u);
      Gfx::SetSampler(0, Gfx::State().states.sampler[3]);
      slot->Execute();
      scene(frame, texture);
      GLint drawFramebuffer = -1;
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
      run.lastFrameDrewIntoWindow = drawFramebuffer == 0;
      Gfx::Present();
      run.windows.push_back(WindowPicture());
    }
    Brel::ReadBackPixels read;
    EXPECT_TRUE(Brel::ReadBackTexture(Gfx::State().backBuffer->texture.get(), read));
    run.backBuffer = read.bytes;
  }
  Gfx::Release();
  return run;
}

void ExpectSamePictures(const FrameRun& window, const FrameRun& texture) {
  ASSERT_EQ(window.windows.size(), 2u);
  ASSERT_EQ(texture.windows.size(), 2u);
  ASSERT_FALSE(window.backBuffer.empty());
  EXPECT_FALSE(texture.lastFrameDrewIntoWindow);
  EXPECT_TRUE(window.windows[0] == texture.windows[0]) << "the first frame's windows differ";
  EXPECT_TRUE(window.windows[1] == texture.windows[1]) << "the second frame's windows differ";
  EXPECT_TRUE(window.backBuffer == texture.backBuffer) << "the back buffers differ";
}

TEST(GlWindowDrawingTest, TheWindowShowsWhatTheBlitOfTheBackBufferShows) {
  struct Case {
    const char* name;
    void (*scene)(int, const std::shared_ptr<Brel::D3D11Texture>&);
    bool endsInWindow;
  };
  const Case cases[] = {
      {"sprites", [](int frame, const std::shared_ptr<Brel::D3D11Texture>& t) { DrawSprites(t, 60, frame); },
       true},
      // The window has no depth buffer: a depth-tested draw takes the picture back into the texture, and
      // the rest of the frame is drawn there.
      {"a depth-tested rectangle between sprites",
       [](int frame, const std::shared_ptr<Brel::D3D11Texture>& t) {
         DrawSprites(t, 30, frame);
         Gfx::SetZTest(true);
         Gfx::SetZWrite(true);
         Gfx::DrawRect({0.9f, 0.5f, 0.1f, 0.6f}, 5, 7, 30, 21);
         Gfx::SetZTest(false);
         Gfx::SetZWrite(false);
         DrawSprites(t, 30, frame + 3);
       },
       false},
      // A copy of the back buffer half-way through, drawn over it again.
      {"the back buffer copied and drawn again",
       [](int frame, const std::shared_ptr<Brel::D3D11Texture>& t) {
         DrawSprites(t, 40, frame);
         auto copy = std::make_shared<Brel::D3D11Texture>();
         const gpu::Texture2D& backBuffer = *Gfx::State().backBuffer->texture;
         copy->texture = Gfx::GetDevice().CreateTexture2D(
             {.width = kSize, .height = kSize, .format = backBuffer.Desc().format}, nullptr);
         EXPECT_TRUE(Gfx::GetContext().CopyResource(*copy->texture, *Gfx::State().backBuffer->texture));
         copy->view = Gfx::GetDevice().CreateShaderResourceView(copy->texture);
         copy->width = copy->height = std::uint16_t(kSize);
         DrawSprites(copy, 2, frame, 0.5f);
       },
       false},
      // A render target drawn between the back buffer's sprites, then shown in it.
      {"a render target between sprites",
       [](int frame, const std::shared_ptr<Brel::D3D11Texture>& t) {
         DrawSprites(t, 20, frame);
         const auto target = Gfx::CreateRenderTarget(16, 16);
         Gfx::SetRenderTarget(target.get());
         Gfx::GetContext().ClearRenderTargetView(*target->rtv, {0.1f, 0.2f, 0.9f, 1});
         DrawSprites(t, 10, frame + 5, 2.5f);
         Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
         DrawSprites(target, 3, frame, 1.5f);
         DrawSprites(t, 20, frame + 9);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameRun window = DrawFrames(true, c.scene);
    const FrameRun texture = DrawFrames(false, c.scene);
    EXPECT_EQ(window.lastFrameDrewIntoWindow, c.endsInWindow);
    ExpectSamePictures(window, texture);
  }
}

// Turned sprites: llvmpipe breaks exact ties of slanted edges with pixel centres differently in the
// window (a few such pixels in these frames); all else is the same.
TEST(GlWindowDrawingTest, TurnedSpritesDifferOnlyInRareEdgeTies) {
  const auto scene = [](int frame, const std::shared_ptr<Brel::D3D11Texture>& t) {
    DrawSprites(t, 60, frame, 5.5f, 0.37f);
  };
  const FrameRun window = DrawFrames(true, scene);
  const FrameRun texture = DrawFrames(false, scene);
  ASSERT_EQ(window.windows.size(), 2u);
  ASSERT_EQ(texture.windows.size(), 2u);
  EXPECT_TRUE(window.lastFrameDrewIntoWindow);
  for (std::size_t frame = 0; frame < 2; ++frame) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < window.windows[frame].size(); i += 4)
      differing +=
          !std::equal(&window.windows[frame][i], &window.windows[frame][i] + 4, &texture.windows[frame][i]);
    EXPECT_LE(differing, 4u) << "frame " << frame;
  }
}

}  // namespace
}  // namespace render_test
