// Afterimage: which recorded poses the render draws with which alpha, the ring's capacity, draining once
// the target is gone, the render slot, and the script class's Init.

#include "actor_test_support.h"
#include "companion_support.h"
#include "framework/actor/companions/afterimage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace actor_test {
namespace {

using Torvan::Afterimage;

// Records `updates` poses at x = 0, 1, 2, ... and answers what one render draws.
std::vector<std::string> RenderAfter(Afterimage& afterimage, PosedController& controller, int updates) {
  for (int i = 0; i < updates; ++i) {
    controller.MoveTo(float(i));
    afterimage.Update();
  }
  g_drawn.clear();
  afterimage.Render();
  return g_drawn;
}

TEST(AfterimageTest, RenderDrawsEveryIntervalthPoseFadingWithAge) {
  struct Case {
    const char* name;
    std::uint32_t capacity, interval;
    int updates;
    float alpha;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {"capacity 10, interval 3: frames 1, 4, 7",
       10,
       3,
       10,
       1.0f,
       {"part x=1 s=1 a=0.1 m=-1", "task x=1 s=1 a=0.1 m=0", "part x=4 s=1 a=0.4 m=-1",
        "task x=4 s=1 a=0.4 m=0", "part x=7 s=1 a=0.7 m=-1", "task x=7 s=1 a=0.7 m=0"}},
      {"a full ring keeps the newest poses",
       4,
       2,
       7,
       0.5f,
       {"part x=3 s=1 a=0 m=-1", "task x=3 s=1 a=0 m=0", "part x=5 s=1 a=0.25 m=-1",
        "task x=5 s=1 a=0.25 m=0"}},
      {"interval 1: every frame, frame 0 invisible",
       3,
       1,
       3,
       1.0f,
       {"part x=0 s=1 a=0 m=-1", "task x=0 s=1 a=0 m=0", "part x=1 s=1 a=0.333333 m=-1",
        "task x=1 s=1 a=0.333333 m=0", "part x=2 s=1 a=0.666667 m=-1", "task x=2 s=1 a=0.666667 m=0"}},
      {"an empty ring draws nothing", 5, 2, 0, 1.0f, {}},
      {"capacity and interval 0 are taken as 1",
       0,
       0,
       3,
       1.0f,
       {"part x=2 s=1 a=0 m=-1", "task x=2 s=1 a=0 m=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto controller = std::make_shared<PosedController>();
    Afterimage afterimage;
    afterimage.Init(controller, c.capacity, c.interval);
    afterimage.alpha = c.alpha;
    EXPECT_EQ(RenderAfter(afterimage, *controller, c.updates), c.drawn);
  }
  EXPECT_EQ(LoggingTask::live, 0);
}

TEST(AfterimageTest, AGoneTargetDrainsOnePosePerUpdateReleasingItsCopies) {
  auto controller = std::make_shared<PosedController>();
  Afterimage afterimage;
  afterimage.Init(controller, 12, 3);
  RenderAfter(afterimage, *controller, 5);
  ASSERT_EQ(afterimage.FrameCount(), 5u);
  EXPECT_EQ(LoggingTask::live, 5);
  controller.reset();
  for (std::size_t left = 4; left + 1 > 0; --left) {
    afterimage.Update();
    EXPECT_EQ(afterimage.FrameCount(), left);
    EXPECT_EQ(LoggingTask::live, int(left));
  }
  afterimage.Update();
  EXPECT_EQ(afterimage.FrameCount(), 0u);
}

TEST(AfterimageTest, ReinitKeepsTheOldestPosesAndNullChangesNothing) {
  auto controller = std::make_shared<PosedController>();
  Afterimage afterimage;
  afterimage.Init(controller, 6, 1);
  RenderAfter(afterimage, *controller, 5);
  afterimage.Init(nullptr, 2, 2);
  EXPECT_EQ(afterimage.Capacity(), 6u);
  afterimage.Init(controller, 2, 1);
  EXPECT_EQ(afterimage.FrameCount(), 2u);
  g_drawn.clear();
  afterimage.Render();
  EXPECT_EQ(g_drawn.front(), "part x=0 s=1 a=0 m=-1");
  afterimage.Init(controller, 0, 0);  // left before the destructor checks the copies
  EXPECT_EQ(LoggingTask::live, 1);
}

TEST(AfterimageTest, ASecondConnectionReplacesTheFirst) {
  auto controller = std::make_shared<PosedController>();
  auto first = std::make_shared<Torvan::DrawCommandSlot>();
  auto second = std::make_shared<Torvan::DrawCommandSlot>();
  Afterimage afterimage;
  afterimage.Init(controller, 4, 1);
  RenderAfter(afterimage, *controller, 1);
  afterimage.ConnectRenderSlot(Torvan::DrawCommandRef{first}, 0);
  afterimage.ConnectRenderSlot(Torvan::DrawCommandRef{second}, 3);
  g_drawn.clear();
  first->Execute();
  EXPECT_TRUE(g_drawn.empty());
  second->Execute();
  EXPECT_EQ(g_drawn.size(), 2u);
}

class AfterimageScriptTest : public ActorScriptTest {};

TEST_F(AfterimageScriptTest, InitFollowsAnActorsControllerAndRefusesOtherInstances) {
  ASSERT_EQ(Run("actor <- torvan.Actor2D(); trail <- torvan.Afterimage();"), "");
  auto controller = std::make_shared<PosedController>();
  Native("actor")->anime = controller;
  ASSERT_EQ(Run("trail.Init(7, 4, 2); trail.Init(null, 4, 2); trail.Update();"), "");
  Afterimage* trail = NativeOf<Afterimage>(vm_, Root("trail"));
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->FrameCount(), 0u);
  EXPECT_NE(Run("trail.Init(torvan.Afterimage(), 4, 2)").find("wrong type"), std::string::npos);
  ASSERT_EQ(Run("trail.Init(actor, 4, 2); trail.Update(); trail.Update(); trail.alpha = 0.5;"), "");
  EXPECT_EQ(trail->FrameCount(), 2u);
  EXPECT_EQ(trail->Interval(), 2u);
  EXPECT_EQ(trail->alpha, 0.5f);
  EXPECT_EQ(Text("trail.red"), "1");
}

}  // namespace
}  // namespace actor_test
