// Aura: the phase rule, the copies one render draws (scale, alpha, order) and the blend state it binds,
// over the recording backend; the render slot and the script class's Init.

#include "actor_test_support.h"
#include "companion_support.h"
#include "framework/actor/companions/aura.h"
#include "support/render/recording_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace actor_test {
namespace {

using Torvan::Aura;
namespace Gfx = Brel::D3D11Graphics;

TEST(AuraTest, ThePhaseMovesBySpeedWithOneCorrectionPerUpdate) {
  struct Case {
    const char* name;
    std::int32_t spacing, speed, phase;
    std::vector<std::int32_t> phases;
  };
  const Case cases[] = {
      {"spacing 5, phase 3, speed 1", 5, 1, 3, {2, 1, 0, 4}},
      {"a negative speed rises and wraps", 5, -2, 0, {2, 4, 1, 3, 0}},
      {"spacing 0 is stored as 1", 0, 1, 0, {0, 0}},
      {"a speed beyond the spacing drifts", 2, 5, 0, {-3, -6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = std::make_shared<PosedController>();
    Aura aura;
    aura.Init(controller, 10, c.spacing, c.speed);
    aura.phase = c.phase;
    std::vector<std::int32_t> phases;
    for (std::size_t i = 0; i < c.phases.size(); ++i) {
      aura.Update();
      phases.push_back(aura.phase);
    }
    EXPECT_EQ(phases, c.phases);
  }
}

class AuraRenderTest : public render_test::RecordingModuleTest {};

TEST_F(AuraRenderTest, CopiesGrowAndFadeAlongTheCycle) {
  struct Case {
    const char* name;
    std::int32_t length, spacing, phase;
    float scale, alpha;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {"length 10, spacing 5: i = 0 and 5",
       10,
       5,
       0,
       3.0f,
       0.8f,
       {"part x=7 s=3 a=0 m=-1", "task x=7 s=3 a=0 m=0", "part x=7 s=2 a=0.4 m=-1",
        "task x=7 s=2 a=0.4 m=0"}},
      {"scale 1: only the alpha differs",
       10,
       4,
       1,
       1.0f,
       1.0f,
       {"part x=7 s=1 a=0.1 m=-1", "task x=7 s=1 a=0.1 m=0", "part x=7 s=1 a=0.5 m=-1",
        "task x=7 s=1 a=0.5 m=0", "part x=7 s=1 a=0.9 m=-1", "task x=7 s=1 a=0.9 m=0"}},
      {"length 0 draws nothing", 0, 5, 0, 2.0f, 1.0f, {}},
      {"length -3 draws nothing", -3, 5, 0, 2.0f, 1.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = std::make_shared<PosedController>();
    controller->MoveTo(7);
    Aura aura;
    aura.Init(controller, c.length, c.spacing, 1);
    aura.phase = c.phase;
    aura.scale = c.scale;
    aura.alpha = c.alpha;
    g_drawn.clear();
    aura.Render();
    EXPECT_EQ(g_drawn, c.drawn);
    EXPECT_EQ(LoggingTask::live, 0);
  }
}

TEST_F(AuraRenderTest, BindsItsBlendStateOnceAndIgnoresIndicesOutsideTheTable) {
  auto controller = std::make_shared<PosedController>();
  Aura aura;
  aura.Init(controller, 10, 5, 1);
  set_.log->Clear();
  aura.Render();
  aura.Render();
  const std::string additive = "SetBlendState " + NameOf(Gfx::State().states.blend[2].get());
  EXPECT_EQ(LinesStartingWith("SetBlendState"), std::vector<std::string>{additive});
  aura.blend = 9;
  aura.Render();
  EXPECT_EQ(LinesStartingWith("SetBlendState").size(), 1u);
  EXPECT_EQ(Gfx::State().cache.blendIndex, 2);
  aura.blend = 0;
  aura.Render();
  EXPECT_EQ(Bound().blend, Gfx::State().states.blend[0]);
}

TEST_F(AuraRenderTest, AGoneTargetStopsTheDrawingAndASecondSlotReplacesTheFirst) {
  auto controller = std::make_shared<PosedController>();
  auto first = std::make_shared<Torvan::DrawCommandSlot>();
  auto second = std::make_shared<Torvan::DrawCommandSlot>();
  Aura aura;
  aura.Init(controller, 10, 5, 1);
  aura.ConnectRenderSlot(Torvan::DrawCommandRef{first}, 0);
  aura.ConnectRenderSlot(Torvan::DrawCommandRef{second}, 0);
  g_drawn.clear();
  first->Execute();
  EXPECT_TRUE(g_drawn.empty());
  second->Execute();
  EXPECT_EQ(g_drawn.size(), 4u);
  controller.reset();
  g_drawn.clear();
  second->Execute();
  EXPECT_TRUE(g_drawn.empty());
}

class AuraScriptTest : public ActorScriptTest {};

TEST_F(AuraScriptTest, InitTakesAnActorAndKeepsThePhase) {
  ASSERT_EQ(Run("actor <- torvan.Actor2D(); aura <- torvan.Aura(); aura.Init(3, 10, 5, 1);"), "");
  Native("actor")->anime = std::make_shared<PosedController>();
  Aura* aura = NativeOf<Aura>(vm_, Root("aura"));
  ASSERT_NE(aura, nullptr);
  EXPECT_EQ(aura->Length(), 0);
  ASSERT_EQ(Run("aura.Update(); aura.Init(actor, 10, 0, 2); aura.Update(); aura.scale = 2.5;"
                "aura.blend = 1;"),
            "");
  EXPECT_EQ(aura->Length(), 10);
  EXPECT_EQ(aura->Spacing(), 1);
  EXPECT_EQ(aura->phase, -1);  // 0 - 2, corrected once by the spacing of 1
  EXPECT_EQ(aura->scale, 2.5f);
  EXPECT_EQ(aura->blend, 1);
  EXPECT_EQ(Text("aura.blend"), "1");
  EXPECT_NE(Run("aura.Init(torvan.Sensor(), 10, 5, 1)").find("wrong type"), std::string::npos);
}

}  // namespace
}  // namespace actor_test
