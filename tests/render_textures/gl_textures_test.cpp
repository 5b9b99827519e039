// Loaded textures and the script drawables on the GL backend: what reaches the pixels.

#include "support/render/gl_slot_fixture.h"

#include "render/script/script_drawables.h"
#include "image_files.h"
#include "support/temp_folder.h"

#include <thread>

namespace render_test {
namespace {

namespace assets = vemra::assets;

class GlTextures : public GlSlotTest {
 protected:
  vemra::testing::TempWorkingFolder folder_;
};

// BC1 with transparent texels uses the three-colour mode: index 3 is transparent black, so under the
// alpha blend the background shows through there.
TEST_P(GlTextures, Bc1PunchThroughAlphaShowsTheBackground) {
  assets::Rgba picture(8, 8);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) picture.Set(x, y, x < 4 ? 0x0000FFFF : 0x00000000);
  folder_.Write("holes.dds", assets::WriteDds(picture, assets::DdsFormat::Bc1, 1));
  Gfx::Clear(0xFF00FF00u);
  Torvan::Sprite sprite;
  sprite.sprite.SetTexture(Brel::D3D11Texture::Create("holes.dds"), 0.0f, 0.0f, 8.0f, 8.0f);
  ASSERT_NE(*sprite.sprite.GetTexture(), nullptr);
  sprite.filter = 0;
  sprite.sx = sprite.sy = 4;
  sprite.ConnectRenderSlot({slot_}, 0);
  slot_->Execute();
  const Picture pixels = ReadBackBuffer();
  EXPECT_TRUE(Near(pixels.At(6, 16), {0, 0, 255, 255}, 2));
  const Rgba background = pixels.At(50, 50);
  EXPECT_FALSE(Near(background, {0, 0, 255, 255}, 2));
  // Colour only: the alpha blend writes the source alpha (0) into the target.
  Rgba seen = pixels.At(24, 16);
  seen[3] = background[3];
  EXPECT_TRUE(Near(seen, background, 2));
}

TEST_P(GlTextures, RectanglesDrawTheirColourUnlessAlphaIsZero) {
  struct Case {
    float alpha, red;
    int blend;
    Rgba expected;
  };
  const Case cases[] = {{0, 1, 0, {0, 0, 0, 255}},
                        {0.5f, 1, 1, {128, 0, 0, 128}},
                        {1, 1, 0, {255, 0, 0, 255}},
                        {0.01f, 1, 0, {255, 0, 0, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alpha << " blend " << c.blend);
    Gfx::Clear(0xFF000000u);
    Torvan::Rectangle rectangle;
    rectangle.SetPosition(8, 8, 24, 24);
    rectangle.SetColor(c.alpha, c.red, 0, 0);
    rectangle.blend = c.blend;
    rectangle.ConnectRenderSlot({slot_}, 0);
    slot_->Execute();
    const Picture pixels = ReadBackBuffer();
    EXPECT_TRUE(Near(pixels.At(16, 16), c.expected, 2));
    EXPECT_TRUE(Near(pixels.At(30, 30), {0, 0, 0, 255}, 0));
  }
}

// The game thread and the job thread load at once; each texture comes out with its own size and pixels.
TEST_P(GlTextures, LoadsOnTwoThreadsAtOnce) {
  for (int i = 0; i < 6; ++i) {
    assets::Rgba picture(4 + i, 4);
    for (std::uint32_t x = 0; x < picture.width; ++x)
      for (std::uint32_t y = 0; y < 4; ++y) picture.Set(x, y, 0x10203000u | std::uint32_t(i) << 24 | 0xFF);
    folder_.Write("p" + std::to_string(i) + ".png", assets::WritePng(picture));
    folder_.Write("b" + std::to_string(i) + ".bmp", assets::WriteBmp24(picture));
    folder_.Write("d" + std::to_string(i) + ".dds", assets::WriteDds(picture, assets::DdsFormat::Bc3, 0));
  }
  auto load = [](const std::string& prefix, const std::string& suffix, bool& ok) {
    for (int round = 0; round < 10; ++round)
      for (int i = 0; i < 6; ++i) {
        auto texture = Brel::D3D11Texture::Create((prefix + std::to_string(i) + suffix).c_str());
        ok = ok && texture && texture->width == 4 + i;
      }
  };
  bool pngOk = true, bmpOk = true, ddsOk = true;
  std::thread job([&] {
    load("p", ".png", pngOk);
    load("d", ".dds", ddsOk);
  });
  load("b", ".bmp", bmpOk);
  job.join();
  EXPECT_TRUE(pngOk);
  EXPECT_TRUE(bmpOk);
  EXPECT_TRUE(ddsOk);
  // A texture made on the other thread draws its own pixels here.
  Torvan::Sprite sprite;
  sprite.sprite.SetTexture(Brel::D3D11Texture::Create("p3.png"), 0.0f, 0.0f, 7.0f, 4.0f);
  sprite.ConnectRenderSlot({slot_}, 0);
  slot_->Execute();
  EXPECT_TRUE(Near(ReadBackBuffer().At(2, 2), {0x10 + 3, 0x20, 0x30, 255}, 2));
}

INSTANTIATE_TEST_SUITE_P(Gl, GlTextures, ::testing::Values(true), ClipControlName);

}  // namespace
}  // namespace render_test
