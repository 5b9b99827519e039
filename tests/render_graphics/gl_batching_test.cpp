// Held-back draws that differ only in their vertex constants (sprites with their own transform and
// colour) reach GL as one draw, and give the same pixels as drawing them one by one.

#include "render_device/gl_module.h"

#include "framework/actor/camera.h"
#include "platform/gpu/gl/gl_device.h"
#include "render/primitives/camera.h"
#include "render/primitives/primitive.h"

namespace render_test {
namespace {

struct Frame {
  std::vector<std::uint8_t> pixels;
  gpu::GlFrameCounters counters;
};

// 300 sprites of 3 x 3 pixels over a 64 x 64 back buffer, each with its own place, turn and colour,
// half of them blended over the others; every fifth one with custom vertices.
Frame DrawSprites(bool batchConstants, bool clipControl) {
  constexpr std::uint32_t kSize = 64;
  Frame frame;
  std::string error;
  auto window =
      vemra::platform::Window::Create({.width = int(kSize), .height = int(kSize), .visible = false}, &error);
  EXPECT_NE(window, nullptr) << error;
  if (!window) return frame;
  Graphics::InitParams params{.width = kSize, .height = kSize, .window = window.get()};
  gpu::DeviceSet devices =
      gpu::CreateGlDeviceSet(*window, {.width = kSize, .height = kSize},
                             {.allowClipControl = clipControl, .batchConstants = batchConstants}, &error);
  EXPECT_NE(devices.device, nullptr) << error;
  if (!devices.device || !Graphics::Create(params, std::move(devices))) return frame;
  Graphics::CreateResources(params);
  {
    Graphics::BeginFrame();
    Graphics::Clear(0xFF202020u);
    const std::uint8_t texels[] = {255, 255, 255, 255, 255, 128, 0,   255,
                                   0,   128, 255, 255, 255, 255, 255, 128};
    auto texture = std::make_shared<Brel::D3D11Texture>();
    texture->texture = Graphics::GetDevice().CreateTexture2D({.width = 2, .height = 2}, nullptr);
    Graphics::GetContext().UpdateTexture(*texture->texture, 0, {texels, 8});
    texture->view = Graphics::GetDevice().CreateShaderResourceView(texture->texture);
    texture->width = texture->height = 2;
    Graphics::SetSampler(0, Graphics::State().states.sampler[3]);

    Torvan::Camera2D camera;
    auto slot = std::make_shared<Torvan::DrawCommandSlot>();
    camera.ConnectRenderSlot({slot}, 0);
    slot->Execute();
    Graphics::Present();  // the counters start with the next frame
    Graphics::Clear(0xFF202020u);
    std::vector<Brel::Sprite> sprites(300);
    for (int i = 0; i < 300; ++i) {
      Brel::Sprite& sprite = sprites[i];
      sprite.SetTexture(texture, 0.0f, 0.0f, 2.0f, 2.0f);
      if (i % 5 == 0) sprite.SetUV(0, 0, 1, 2);
      sprite.SetBlend(i < 150 ? 0 : 1);
      sprite.Scale(1.5f, 1.5f, 1);
      sprite.Rotate(0, 0, 0.1f * float(i));
      sprite.Translate(float(i * 7 % 61), float(i * 13 % 59), 0);
      sprite.Draw(Brel::MatrixIdentity(), {float(i % 3) / 2, float(i % 7) / 6, float(i % 11) / 10, 0.8f});
    }
    Brel::ReadBackPixels read;
    EXPECT_TRUE(Brel::ReadBackTexture(Graphics::State().backBuffer->texture.get(), read));
    frame.pixels = read.bytes;
    Graphics::Present();
    frame.counters = gpu::LastFrameCounters(Graphics::GetContext());
  }
  Graphics::Release();
  return frame;
}

TEST(GlBatchingTest, SpritesWithTheirOwnConstantsDrawTogetherAndMatchDrawingOneByOne) {
  for (bool clipControl : {true, false}) {
    SCOPED_TRACE(clipControl ? "clip control" : "shader rewrite");
    const Frame batched = DrawSprites(true, clipControl);
    const Frame single = DrawSprites(false, clipControl);
    ASSERT_FALSE(batched.pixels.empty());
    EXPECT_TRUE(batched.pixels == single.pixels) << "the pictures differ";
    // Two runs: the opaque half, then (after the blend change) the blended half.
    EXPECT_EQ(batched.counters.draws, 2u);
    EXPECT_EQ(single.counters.draws, 300u);
    // Shaders, layout, texture and two blend states: rewriting the bound constant buffer changes no state.
    EXPECT_LE(batched.counters.stateChanges, 10u);
    EXPECT_EQ(batched.counters.stateChanges, single.counters.stateChanges);
  }
}

}  // namespace
}  // namespace render_test
