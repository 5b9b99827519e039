// RenderTarget over the recording backend: which target each drawable of a slot lands in.

#include "render/script/script_drawables.h"
#include "render/script/script_render_target.h"
#include "support/render/graphics_fixture.h"

#include "render/device/resource_factories.h"

#include <gtest/gtest.h>

namespace {

namespace Gfx = Brel::D3D11Graphics;

class RenderTargetTest : public graphics_test::GraphicsModuleTest {
 protected:
  // The colour target bound at each draw of the log, by the log's names; "back" for the back buffer,
  // which is current when the log starts.
  std::vector<std::string> TargetsOfDraws() const {
    const std::string back = NameOf(Gfx::State().backBuffer->rtv.get());
    std::vector<std::string> targets;
    std::string current = "back";
    for (const std::string& line : Log()) {
      if (line.rfind("SetRenderTargets ", 0) == 0) {
        current = line.substr(17, line.find(' ', 17) - 17);
        if (current == back) current = "back";
      } else if (line.rfind("Draw ", 0) == 0) {
        targets.push_back(current);
      }
    }
    return targets;
  }
};

TEST_F(RenderTargetTest, BeginAndEndCaptureTheOrdersBetweenThemAndRestoreTheEarlierTarget) {
  // Each rectangle's name tells its order and whether it was connected before or after the function
  // of that order.
  ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"main\")\n"
                    "rt <- torvan.RenderTarget()\n rt.Create(32, 16)\n"
                    "function Rect(order) { local r = torvan.Rectangle(); r.SetPosition(0, 0, 4, 4);"
                    "  r.ConnectRenderSlot(slot, order); return r }\n"
                    "before0 <- Rect(0)\n rt.ConnectRenderSlot(slot, 0, true)\n after0 <- Rect(0)\n"
                    "in1 <- Rect(1)\n in9 <- Rect(9)\n before10 <- Rect(10)\n"
                    "rt.ConnectRenderSlot(slot, 10, false)\n after10 <- Rect(10)\n out11 <- Rect(11)\n"
                    "out_1 <- Rect(-1)"),
            "");
  Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
  set_.log->Clear();
  ASSERT_EQ(RunMain("slot.Execute()"), "");
  const std::string rt = NameOf(Native<Torvan::RenderTarget>("rt")->target->rtv.get());
  const std::vector<std::string> expected = {"back", "back", rt, rt, rt, rt, "back", "back"};
  EXPECT_EQ(TargetsOfDraws(), expected);
  EXPECT_EQ(Gfx::State().currentRenderTarget, Gfx::State().backBuffer.get());
  // The target's viewport is its own size while it is current.
  EXPECT_EQ(Count("SetViewport 0 0 32 16"), 1u);
}

TEST_F(RenderTargetTest, WithoutATextureNothingChangesAndDrawingStaysInTheCurrentTarget) {
  const char* const creations[] = {"", "rt.Create(0, 16)", "rt.Create(16, -1)", "rt.Create(20000, 4)"};
  for (const char* create : creations) {
    SCOPED_TRACE(create);
    ASSERT_EQ(RunMain(std::string("slot <- torvan.graphics.CreateCommandSlot(\"main\")\n"
                                  "rt <- torvan.RenderTarget()\n") +
                      create +
                      "\n rt.ConnectRenderSlot(slot, 0, true)\n rt.ConnectRenderSlot(slot, 2, false)\n"
                      "r <- torvan.Rectangle()\n r.SetPosition(0, 0, 4, 4)\n r.ConnectRenderSlot(slot, 1)"),
              "");
    EXPECT_EQ(Native<Torvan::RenderTarget>("rt")->target, nullptr);
    Gfx::SetRenderTarget(Gfx::State().backBuffer.get());
    set_.log->Clear();
    ASSERT_EQ(RunMain("rt.SetRenderTarget()\n slot.Execute()\n rt.SetRenderTarget()"), "");
    EXPECT_EQ(Count("SetRenderTargets"), 0u);
    EXPECT_EQ(Count("Draw "), 1u);
    EXPECT_EQ(Gfx::State().currentRenderTarget, Gfx::State().backBuffer.get());
  }
}

TEST_F(RenderTargetTest, SetRenderTargetMakesItCurrentAndSaveWritesNothing) {
  ASSERT_EQ(RunMain("rt <- torvan.RenderTarget()\n rt.Create(8, 4)\n rt.SetRenderTarget()\n"
                    "rt.Save(\"render_target_test_save.png\")"),
            "");
  Torvan::RenderTarget& rt = *Native<Torvan::RenderTarget>("rt");
  EXPECT_EQ(Gfx::State().currentRenderTarget, rt.target.get());
  EXPECT_EQ(rt.width, 8);
  EXPECT_EQ(rt.height, 4);
  EXPECT_EQ(std::fopen("render_target_test_save.png", "rb"), nullptr);
  // Created again, it holds a new texture of the new size.
  ASSERT_EQ(RunMain("rt.Create(16, 2)"), "");
  ASSERT_NE(rt.target, nullptr);
  EXPECT_EQ(rt.target->width, 16);
  EXPECT_EQ(rt.target->height, 2);
}

TEST_F(RenderTargetTest, EndDoesNotRestoreATargetReleasedAfterBegin) {
  Torvan::RenderTarget rt;
  rt.Create(8, 8);
  auto earlier = Gfx::CreateRenderTarget(4, 4);
  Gfx::SetRenderTarget(earlier.get());
  rt.Begin();
  EXPECT_EQ(Gfx::State().currentRenderTarget, rt.target.get());
  earlier.reset();
  set_.log->Clear();
  rt.End();
  EXPECT_EQ(Count("SetRenderTargets"), 0u);
  EXPECT_EQ(Gfx::State().currentRenderTarget, rt.target.get());
}

TEST_F(RenderTargetTest, DroppedOrCreatedAgainWhileCurrentItHandsDrawingBack) {
  const Gfx::Module& m = Gfx::State();
  auto earlier = Gfx::CreateRenderTarget(4, 4);
  {
    Torvan::RenderTarget rt;
    rt.Create(8, 8);
    rt.SetRenderTarget();
    rt.Create(16, 16);  // never begun: the back buffer takes over
    EXPECT_EQ(m.currentRenderTarget, m.backBuffer.get());
    Gfx::SetRenderTarget(earlier.get());
    rt.Begin();
    EXPECT_EQ(m.currentRenderTarget, rt.target.get());
  }
  EXPECT_EQ(m.currentRenderTarget, earlier.get());
  // Dropped by the scripts while current, even when a sprite still holds its texture.
  ASSERT_EQ(RunMain("rt <- torvan.RenderTarget()\n rt.Create(8, 8)\n s <- torvan.Sprite()\n"
                    "s.Initialize(rt, 0, 0, 8, 8)\n rt.SetRenderTarget()\n rt = null"),
            "");
  EXPECT_EQ(m.currentRenderTarget, m.backBuffer.get());
}

TEST_F(RenderTargetTest, TargetsLargerThanTheBackBufferHaveTheirOwnDepthStencil) {
  // The back buffer is 64 x 48.
  struct Case {
    std::uint32_t width, height;
    bool own;
  };
  for (const Case& c : {Case{64, 48, false}, Case{32, 16, false}, Case{2048, 1024, true}, Case{65, 8, true},
                        Case{8, 49, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const auto target = Gfx::CreateRenderTarget(c.width, c.height);
    ASSERT_NE(target, nullptr);
    const Brel::D3D11DepthStencil* depth =
        c.own ? target->depthStencil.get() : Gfx::State().depthStencil.get();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(target->depthStencil != nullptr, c.own);
    if (c.own) {
      EXPECT_EQ(depth->width, c.width);
    }
    set_.log->Clear();
    Gfx::SetRenderTarget(target.get());
    EXPECT_EQ(Count("SetRenderTargets " + NameOf(target->rtv.get()) + " " + NameOf(depth->dsv.get())), 1u);
  }
}

TEST_F(RenderTargetTest, ASpriteInitializedFromItDrawsItsTextureItself) {
  ASSERT_EQ(RunMain("rt <- torvan.RenderTarget()\n rt.Create(32, 16)\n"
                    "s <- torvan.Sprite()\n s.Initialize(rt, 0, 0, 16, 16)"),
            "");
  const auto& target = Native<Torvan::RenderTarget>("rt")->target;
  Brel::Sprite& sprite = Native<Torvan::Sprite>("s")->sprite;
  EXPECT_EQ(sprite.GetTexture()->get(), target.get());
  EXPECT_FLOAT_EQ(sprite.Vertices()[8], 0.5f);  // u of the top-right corner: 16 of 32 texels
  // One never created, like an empty Texture, leaves the sprite without a texture and its quad as it was.
  ASSERT_EQ(RunMain("s.Initialize(torvan.RenderTarget(), 0, 0, 8, 8)"), "");
  EXPECT_EQ(sprite.GetTexture()->get(), nullptr);
  EXPECT_FLOAT_EQ(sprite.Vertices()[8], 0.5f);
}

TEST_F(RenderTargetTest, IsAClassOfBothMachines) {
  EXPECT_EQ(RunDrawing("local rt = RenderTarget(); rt.Create(4, 4); rt.SetRenderTarget()"), "");
  EXPECT_EQ(RunMain("torvan.RenderTarget().Create(1)"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("torvan.RenderTarget().ConnectRenderSlot(3, 0, true)"),
            "error: wrong type (DrawCommand expected, got integer)");
}

}  // namespace
