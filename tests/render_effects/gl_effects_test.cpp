// Render targets, the bloom filter and object renderers on the GL backend: what reaches the pixels.

#include "support/render/gl_slot_fixture.h"

#include "render/device/resource_factories.h"
#include "render/script/bloom_filter.h"
#include "render/script/object_renderer.h"
#include "render/script/script_drawables.h"
#include "render/script/script_render_target.h"

namespace render_test {
namespace {

class GlEffects : public GlSlotTest {
 protected:
  // Fills the whole of `target` with `color` and makes the back buffer current again.
  static void Fill(Brel::D3D11RenderTarget* target, const std::array<float, 4>& color) {
    Gfx::SetRenderTarget(target);
    Gfx::SetBlendState(0);
    Gfx::DrawRect(color, 0, 0, target->width, target->height);
    Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
  }

  // A white square on dark grey through the bloom: the glow around it is the same on every side, and
  // what is below the threshold stays as it was. Levels below the first do not reach the output.
  void ExpectSymmetricHaloAndDarkAreas() {
    Torvan::RenderTarget source;
    source.Create(64, 64);
    ASSERT_NE(source.target, nullptr);
    Gfx::SetRenderTarget(source.target.get());
    Gfx::SetBlendState(0);
    Gfx::DrawRect({0.2f, 0.2f, 0.2f, 1}, 0, 0, 64, 64);
    Gfx::DrawRect({1, 1, 1, 1}, 24, 24, 40, 40);
    Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
    Rgba halo[2];
    for (int levels : {1, 3}) {
      SCOPED_TRACE(levels);
      Torvan::Filter bloom;
      bloom.InitBloom(source, 32, levels, 4.0f, 1.0f, 1.0f, 0.5f);
      bloom.ConnectRenderSlot({slot_}, 0);
      Gfx::Clear(0xFF0000FFu);
      slot_->Execute();
      const Picture pixels = ReadBackBuffer();
      EXPECT_TRUE(Near(pixels.At(32, 32), {255, 255, 255, 255}, 0));
      EXPECT_TRUE(Near(pixels.At(2, 2), {51, 51, 51, 255}, 1));
      EXPECT_TRUE(Near(pixels.At(61, 3), {51, 51, 51, 255}, 1));
      halo[levels == 1 ? 0 : 1] = pixels.At(20, 32);
      EXPECT_GT(halo[levels == 1 ? 0 : 1][0], 51 + 8);
      for (int d = 0; d < 32; ++d) {
        SCOPED_TRACE(d);
        const Rgba left = pixels.At(d, 32);
        ASSERT_TRUE(Near(pixels.At(63 - d, 32), left, 1));
        ASSERT_TRUE(Near(pixels.At(32, d), left, 1));
        ASSERT_TRUE(Near(pixels.At(32, 63 - d), left, 1));
      }
    }
    EXPECT_TRUE(Near(halo[0], halo[1], 0));
  }
};

// With a render thread, as the application draws: the filter's constant blocks must be usable from
// their first bind on.
class GlEffectsOnRenderThread : public GlEffects {
 protected:
  GlEffectsOnRenderThread() { renderThread_ = true; }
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

TEST_P(GlEffects, BloomHaloIsSymmetricAndLeavesDarkAreas) { ExpectSymmetricHaloAndDarkAreas(); }

TEST_P(GlEffectsOnRenderThread, BloomHaloIsSymmetricAndLeavesDarkAreas) { ExpectSymmetricHaloAndDarkAreas(); }

// The level targets are never cleared: below alpha 1 the glow of a bright square that moved away stays
// where it was for a while, at alpha 1 it is gone at once.
TEST_P(GlEffects, BloomAlphaBelowOneLeavesATrail) {
  Torvan::RenderTarget source;
  source.Create(64, 64);
  ASSERT_NE(source.target, nullptr);
  const auto drawSquareAt = [&](float x) {
    Gfx::SetRenderTarget(source.target.get());
    Gfx::SetBlendState(0);
    Gfx::DrawRect({0.2f, 0.2f, 0.2f, 1}, 0, 0, 64, 64);
    Gfx::DrawRect({1, 1, 1, 1}, x, 24, x + 16, 40);
    Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
  };
  for (float alpha : {1.0f, 0.25f}) {
    SCOPED_TRACE(alpha);
    Torvan::Filter bloom;
    bloom.InitBloom(source, 32, 1, 4.0f, 1.0f, alpha, 0.5f);
    bloom.ConnectRenderSlot({slot_}, 0);
    drawSquareAt(8);
    for (int frame = 0; frame < 8; ++frame) slot_->Execute();
    drawSquareAt(40);
    slot_->Execute();
    const Rgba left = ReadBackBuffer().At(16, 32);
    if (alpha == 1.0f) {
      EXPECT_TRUE(Near(left, {51, 51, 51, 255}, 1));
    } else {
      EXPECT_GT(left[0], 51 + 30);
    }
  }
}

// One sprite at (44, 44) and two renderers of it: one scaled by 2 about (10, 10), one moved by (24, 0).
TEST_P(GlEffects, ObjectRenderersDrawTheSpriteAgainWithTheirOwnPlacementAndColour) {
  auto sprite = std::make_shared<Torvan::Sprite>();
  sprite->sprite.SetTexture(MakeTexture(16, 16, std::vector<Rgba>(256, Rgba{255, 255, 255, 255})), 0.0f, 0.0f,
                            16.0f, 16.0f);
  sprite->filter = 0;
  sprite->x = sprite->y = 44;
  sprite->ConnectRenderSlot({slot_}, 0);
  Torvan::ObjectRenderer scaled, moved;
  scaled.Set(sprite);
  scaled.sx = scaled.sy = 2;
  scaled.ox = scaled.oy = 10;
  scaled.red = 1, scaled.green = scaled.blue = 0;
  scaled.ConnectRenderSlot({slot_}, 1);
  moved.Set(sprite);
  moved.x = 24;
  moved.red = moved.blue = 0;
  moved.ConnectRenderSlot({slot_}, 2);
  slot_->Execute();
  const Picture pixels = ReadBackBuffer();
  struct Probe {
    int x, y;
    Rgba colour;
  };
  const Rgba white = {255, 255, 255, 255}, red = {255, 0, 0, 255}, green = {0, 255, 0, 255},
             black = {0, 0, 0, 255};
  // The scaled quad spans -10 to 22: (10, 10) stayed where it was.
  for (const Probe& p :
       {Probe{44, 44, white}, Probe{59, 59, white}, Probe{60, 60, black}, Probe{43, 50, black},
        Probe{0, 0, red}, Probe{21, 21, red}, Probe{22, 21, black}, Probe{21, 22, black}, Probe{24, 0, green},
        Probe{39, 15, green}, Probe{40, 8, black}, Probe{30, 16, black}}) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    EXPECT_TRUE(Near(pixels.At(p.x, p.y), p.colour, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Gl, GlEffects, ::testing::Values(true, false), ClipControlName);
INSTANTIATE_TEST_SUITE_P(Gl, GlEffectsOnRenderThread, ::testing::Values(true, false), ClipControlName);

}  // namespace
}  // namespace render_test
