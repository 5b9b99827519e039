// Render targets, the bloom filter and object renderers on the GL backend: what reaches the pixels.

#include "render_graphics/gl_slot_fixture.h"

#include "render/device/resource_factories.h"
#include "render/script/script_drawables.h"
#include "render/script/script_render_target.h"

namespace render_test {
namespace {

class GlEffects : public GlSlotTest {
 protected:
  // Fills the whole of `target` with `color` and makes the back buffer current again.
  static void Fill(Brel::D3D11RenderTarget* target, const std::array<float, 4>& color) {
    Graphics::SetRenderTarget(target);
    Graphics::SetBlendState(0);
    Graphics::DrawRect(color, 0, 0, target->width, target->height);
    Graphics::SetRenderTarget(Graphics::State().backBuffer.get());
  }
};

TEST_P(GlEffects, ASpriteOfARenderTargetShowsItsCurrentContent) {
  Torvan::RenderTarget rt;
  rt.Create(16, 16);
  ASSERT_NE(rt.target, nullptr);
  Fill(rt.target.get(), {1, 0, 0, 1});
  Torvan::Sprite sprite;
  sprite.sprite.SetTexture(rt.target, 0.0f, 0.0f, 16.0f, 16.0f);
  sprite.filter = 0;
  sprite.x = sprite.y = 8;
  sprite.ConnectRenderSlot({slot_}, 0);
  slot_->Execute();
  EXPECT_TRUE(Near(ReadBackBuffer().At(16, 16), {255, 0, 0, 255}, 1));
  EXPECT_TRUE(Near(ReadBackBuffer().At(4, 4), {0, 0, 0, 255}, 1));
  // Drawn into again, the same sprite shows the new content.
  Fill(rt.target.get(), {0, 1, 0, 1});
  slot_->Execute();
  EXPECT_TRUE(Near(ReadBackBuffer().At(16, 16), {0, 255, 0, 255}, 1));
}

TEST_P(GlEffects, ATargetLargerThanTheBackBufferIsDrawnWhole) {
  Torvan::RenderTarget rt;
  rt.Create(2048, 1024);
  ASSERT_NE(rt.target, nullptr);
  Fill(rt.target.get(), {0, 0, 1, 1});
  const Picture pixels = Read(rt.target->texture.get());
  for (const auto& [x, y] :
       {std::pair{2, 2}, std::pair{60, 60}, std::pair{1000, 500}, std::pair{2047, 1023}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    EXPECT_TRUE(Near(pixels.At(x, y), {0, 0, 255, 255}, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Gl, GlEffects, ::testing::Values(true, false), ClipControlName);

}  // namespace
}  // namespace render_test
