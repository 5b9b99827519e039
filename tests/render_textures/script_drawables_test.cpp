#include "render/script/script_drawables.h"
#include "render/script/script_texture.h"
#include "support/render/graphics_fixture.h"
#include "image_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

namespace assets = vemra::assets;
namespace Gfx = Brel::D3D11Graphics;

class ScriptDrawables : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    assets::Rgba strip(32, 4);
    folder_.Write("strip.png", assets::WritePng(strip));
    ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"main\")\n"
                      "tex <- torvan.Texture()\n tex.Load(\"strip.png\")\n"
                      "s <- torvan.Sprite()\n s.Initialize(tex, 0, 0, 32, 4)\n s.ConnectRenderSlot(slot, 0)\n"
                      "r <- torvan.Rectangle()\n r.ConnectRenderSlot(slot, 1)"),
              "");
  }
  Torvan::Sprite& SpriteOf(const char* name) { return *Native<Torvan::Sprite>(name); }

  vemra::testing::TempWorkingFolder folder_;
};

TEST_F(ScriptDrawables, SpriteScalesAboutItsOriginThenMoves) {
  ASSERT_EQ(RunMain("s.sx = 2\n s.ox = 16\n s.x = 100\n slot.Execute()"), "");
  Brel::MATRIX* world = SpriteOf("s").sprite.GetTransform();
  const Brel::VECTOR3 left = Brel::Vec3TransformCoord({0, 0, 0}, *world);
  const Brel::VECTOR3 right = Brel::Vec3TransformCoord({32, 0, 0}, *world);
  EXPECT_FLOAT_EQ(left.x, 84);
  EXPECT_FLOAT_EQ(right.x, 148);
  const float* quad = SpriteOf("s").sprite.Vertices();
  EXPECT_FLOAT_EQ(quad[5], 32);  // the texture's full width
}

TEST_F(ScriptDrawables, SpriteTransformIsTheProductOfOriginScaleAndPlace) {
  struct Case {
    float x, y, sx, sy, ox, oy;
  };
  const Case cases[] = {{100, 20, 2, 2, 16, 2},
                        {0.1f, -7.3f, 0.3f, 1.7f, 3.3f, -0.7f},
                        {1e6f, 3e-4f, -1.5f, 0, 1e-3f, 123.456f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.sx << " " << c.sy << " " << c.ox << " "
                                    << c.oy);
    Torvan::Sprite& sprite = SpriteOf("s");
    sprite.x = c.x, sprite.y = c.y, sprite.sx = c.sx, sprite.sy = c.sy, sprite.ox = c.ox, sprite.oy = c.oy;
    sprite.Draw();
    Brel::Primitive expected;
    expected.Translate(-c.ox, -c.oy, 0);
    expected.Scale(c.sx, c.sy, 1);
    expected.Translate(c.ox + c.x, c.oy + c.y, 0);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        EXPECT_EQ(sprite.sprite.GetTransform()->m[row][col], expected.GetTransform()->m[row][col])
            << row << ", " << col;
  }
}

TEST_F(ScriptDrawables, SpriteSamplerIsFilterPlusTwiceAddressAndOutOfRangeBindsNothing) {
  struct Case {
    const char* set;
    int entry;  // -1: the sampler in force stays
  };
  const Case cases[] = {{"", 5},
                        {"s.filter = 0", 4},
                        {"s.address = 0", 1},
                        {"s.filter = 0; s.address = 1", 2},
                        {"s.filter = 2", -1},
                        {"s.address = 3", -1},
                        {"s.address = -1", -1}};
  const auto& samplers = Gfx::State().states.sampler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Gfx::SetSampler(0, samplers[3]);
    ASSERT_EQ(RunMain(std::string("s.filter = 1; s.address = 2; ") + c.set + "\n slot.Execute()"), "");
    EXPECT_EQ(Bound().psSamplers[0], samplers[c.entry < 0 ? 3 : c.entry]);
  }
}

TEST_F(ScriptDrawables, HiddenOrTransparentDrawablesDrawNothing) {
  struct Case {
    const char* set;
    std::size_t draws;
  };
  const Case cases[] = {{"", 2},
                        {"s.visible = false", 1},
                        {"r.visible = false", 1},
                        {"r.alpha = 0; r.blend = 0", 1},
                        {"r.SetColor(0.01, 1, 0, 0)", 2},
                        {"s.DisconnectRenderSlot(); r.DisconnectRenderSlot()", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(RunMain(std::string("s.visible = true; r.visible = true; r.SetColor(1, 1, 1, 1)\n"
                                  "s.ConnectRenderSlot(slot, 0); r.ConnectRenderSlot(slot, 1)\n"
                                  "r.SetPosition(0, 0, 10, 10)\n") +
                      c.set),
              "");
    set_.log->Clear();
    ASSERT_EQ(RunMain("slot.Execute()"), "");
    EXPECT_EQ(Count("Draw"), c.draws);
  }
}

TEST_F(ScriptDrawables, RectangleColourBlendAndWorld) {
  ASSERT_EQ(RunMain("r.SetColor(0.5, 1, 0, 0)\n r.blend = 2\n"
                    "local m = torvan.Matrix(); m.SetTranslation(5, 6, 0); r.SetWorldTransform(m)\n"
                    "r.SetPosition(1, 2, 3, 4)"),
            "");
  auto* rectangle = Native<Torvan::Rectangle>("r");
  EXPECT_EQ(rectangle->alpha, 0.5f);
  EXPECT_EQ(rectangle->red, 1.0f);
  EXPECT_EQ(rectangle->green, 0.0f);
  EXPECT_EQ(rectangle->x1, 3.0f);
  ASSERT_EQ(RunMain("slot.Execute()"), "");
  EXPECT_EQ(Gfx::State().cache.blendIndex, 2);
  EXPECT_EQ(Bound().blend, Gfx::State().states.blend[2]);
  // A blend index outside the table binds nothing.
  ASSERT_EQ(RunMain("s.DisconnectRenderSlot()\n r.blend = 9\n slot.Execute()"), "");
  EXPECT_EQ(Gfx::State().cache.blendIndex, 2);
}

TEST_F(ScriptDrawables, InitializeTakesOnlyTexturesAndChecksItsArguments) {
  ASSERT_EQ(RunMain("other <- torvan.Sprite()\n other.Initialize({}, 0, 0, 8, 8)"), "");
  EXPECT_EQ(SpriteOf("other").sprite.GetTexture()->get(), nullptr);
  EXPECT_EQ(SpriteOf("s").sprite.GetTexture()->get(), Native<Torvan::Texture>("tex")->texture.get());
  EXPECT_NE(RunMain("s.Initialize(tex, 0, 0, 8)"), "");
  EXPECT_NE(RunMain("s.ConnectRenderSlot(5, 0)"), "");
  EXPECT_NE(RunMain("s.SetWorldTransform(5)"), "");
  ASSERT_EQ(RunMain("s.SetUV(0, 0, 16, 4)"), "");
  EXPECT_FLOAT_EQ(SpriteOf("s").sprite.Vertices()[8], 0.5f);  // top-right u: 16 of 32 texels
}

TEST_F(ScriptDrawables, InitializeReadsItsRectangleAsBoundCallsReadIntegers) {
  struct Case {
    const char* width;
    const char* error;  // empty: accepted
    float quadWidth;    // the top-right corner's x afterwards
  };
  const Case cases[] = {{"7.9", "", 7},
                        {"true", "", 1},
                        {"-3", "", -3},
                        {"\"8\"", "error: wrong type (integer expected, got string)", -3},
                        {"null", "error: wrong type (integer expected, got null)", -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(RunMain(std::string("s.Initialize(tex, 0, 0, ") + c.width + ", 4)"), c.error);
    EXPECT_FLOAT_EQ(SpriteOf("s").sprite.Vertices()[5], c.quadWidth);
  }
}

}  // namespace
