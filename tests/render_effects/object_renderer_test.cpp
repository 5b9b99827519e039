// ObjectRenderer over the recording backend, and SinCosVector.

#include "render/script/object_renderer.h"
#include "render/script/script_drawables.h"
#include "support/render/graphics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace Gfx = Brel::D3D11Graphics;

class ObjectRendererTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"main\")\n"
                      "rt <- torvan.RenderTarget()\n rt.Create(16, 16)\n"
                      "s <- torvan.Sprite()\n s.Initialize(rt, 0, 0, 16, 16)\n"
                      "o <- torvan.ObjectRenderer()\n o.ConnectRenderSlot(slot, 1)"),
              "");
  }
  std::size_t DrawsOfSlot() {
    set_.log->Clear();
    EXPECT_EQ(RunMain("slot.Execute()"), "");
    return Count("Draw ");
  }
};

TEST_F(ObjectRendererTest, DrawsTheSetSpriteOnlyAndKeepsItWhenTheScriptDropsIt) {
  EXPECT_EQ(DrawsOfSlot(), 0u);  // before Set
  ASSERT_EQ(RunMain("o.Set(rt)\n o.Set(3)"), "");
  EXPECT_EQ(DrawsOfSlot(), 0u);  // other objects change nothing
  ASSERT_EQ(RunMain("o.Set(s)\n o.Set(rt)"), "");
  EXPECT_EQ(DrawsOfSlot(), 1u);
  ASSERT_EQ(RunMain("o.visible = false"), "");
  EXPECT_EQ(DrawsOfSlot(), 0u);
  ASSERT_EQ(RunMain("o.visible = true\n s = null\n rt = null"), "");
  EXPECT_EQ(DrawsOfSlot(), 1u);
  Torvan::ObjectRenderer& renderer = *Native<Torvan::ObjectRenderer>("o");
  ASSERT_NE(renderer.target, nullptr);
  EXPECT_NE(renderer.target->sprite.GetTexture()->get(), nullptr);
  ASSERT_EQ(RunMain("o.DisconnectRenderSlot()"), "");
  EXPECT_EQ(DrawsOfSlot(), 0u);
}

TEST_F(ObjectRendererTest, SpriteAndRenderersShareThePrimitiveWithTheirOwnStates) {
  ASSERT_EQ(RunMain("s.ConnectRenderSlot(slot, 0)\n o.Set(s)\n o.blend = 2\n"
                    "p <- torvan.ObjectRenderer()\n p.Set(s)\n p.ConnectRenderSlot(slot, 2)"),
            "");
  Brel::Sprite& primitive = Native<Torvan::Sprite>("s")->sprite;
  const Gfx::Module& m = Gfx::State();
  EXPECT_EQ(DrawsOfSlot(), 3u);
  // The sprite binds sampler 5 and blend 1, the first renderer blend 2, the second blend 1; both renderers
  // sampler 0 (their default filter).
  EXPECT_EQ(LinesStartingWith("SetBlendState"),
            (std::vector<std::string>{"SetBlendState " + NameOf(m.states.blend[1].get()),
                                      "SetBlendState " + NameOf(m.states.blend[2].get()),
                                      "SetBlendState " + NameOf(m.states.blend[1].get())}));
  EXPECT_EQ(LinesStartingWith("SetPSSampler"),
            (std::vector<std::string>{"SetPSSampler 0 " + NameOf(m.states.sampler[5].get()),
                                      "SetPSSampler 0 " + NameOf(m.states.sampler[0].get())}));
  EXPECT_EQ(primitive.GetBlend(), 1);
  const Brel::MATRIX identity = Brel::MatrixIdentity();
  EXPECT_EQ(std::memcmp(primitive.GetTransform()->m, identity.m, sizeof identity.m), 0);

  struct Case {
    const char* set;
    int sampler;  // -1: the sampler in force stays
  };
  for (const Case& c : {Case{"p.filter = 3", 3}, Case{"p.filter = 5", 5}, Case{"p.filter = 6", -1},
                        Case{"p.filter = -1", -1}}) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(RunMain(std::string("o.visible = false\n") + c.set), "");
    DrawsOfSlot();
    EXPECT_EQ(Bound().psSamplers[0], m.states.sampler[c.sampler < 0 ? 5 : c.sampler]);
  }
}

TEST_F(ObjectRendererTest, Misuse) {
  EXPECT_EQ(RunMain("o.Set()"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("o.SetWorldTransform(3)"), "error: wrong type (Matrix expected, got integer)");
  EXPECT_EQ(RunMain("o.ConnectRenderSlot(slot)"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("local f = o.filter; local b = o.blend; if (f != 0 || b != 1) throw \"defaults\""), "");
}

TEST(SinCosVector, IsCosineThenSine) {
  for (float angle : {0.0f, 0.5f, -2.0f, 3.14159265f}) {
    const Brel::VECTOR4 v = Torvan::SinCosVector(angle);
    EXPECT_FLOAT_EQ(v.x, std::cos(angle));
    EXPECT_FLOAT_EQ(v.y, std::sin(angle));
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
  }
}

}  // namespace
