// Actor2DProcGroup: the order of Foreach and its arguments, failing calls, a walk whose function changes
// the group, Move and its order, the script errors, and the sweep slot's timing on a hand-fired
// UpdateSignal.

#include "actor_collision_support.h"
#include "actor_test_support.h"
#include "companion_support.h"
#include "framework/actor/companions/actor_2d_proc_group.h"
#include "host/threads/engine_signals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace actor_test {
namespace {

using Torvan::Actor2D;
using Torvan::Actor2DProcGroup;

class ProcGroupScriptTest : public ActorScriptTest {
 protected:
  void SetUp() override {
    ActorScriptTest::SetUp();
    ASSERT_EQ(Run("a <- torvan.Actor2D(); a.x = 1; b <- torvan.Actor2D(); b.x = 2; c <- torvan.Actor2D();"
                  "c.x = 3; g <- torvan.Actor2DProcGroup(); g.Add(a); g.Add(b); g.Add(c); log <- [];"
                  "function Joined() { local t = log.map(@(v) v.tostring()).reduce(@(x, y) x + \",\" + y);"
                  "  log.clear(); return t == null ? \"\" : t; }"),
              "");
  }
  Actor2DProcGroup& Group() { return *NativeOf<Actor2DProcGroup>(vm_, Root("g")); }
  std::string Logged() { return Text("Joined()"); }
};

TEST_F(ProcGroupScriptTest, ForeachVisitsTheLastAddedFirstWithAtMostTenArguments) {
  struct Case {
    const char* name;
    const char* call;
    const char* logged;
  };
  const Case cases[] = {
      {"order C, B, A; only `this`", "g.Foreach(function(...) { log.append(this.x + \":\" + vargv.len()) })",
       "3:0,2:0,1:0"},
      {"12 arguments pass the first 10",
       "g.Foreach(function(...) { log.append(vargv.len() * 100 + vargv[9]) }, "
       "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)",
       "1010,1010,1010"},
      {"a failing call does not stop the walk",
       "g.Foreach(function() { if (this.x == 2) throw \"boom\"; log.append(this.x) })", "3,1"},
      {"a nested walk over the same group",
       "g.Foreach(function() { if (this.x == 3) g.Foreach(@() log.append(this.x * 10)); log.append(this.x) "
       "})",
       "30,20,10,3,2,1"},
      {"an actor added twice is visited twice", "g.Add(a); g.Foreach(@() log.append(this.x))", "1,3,2,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.call), "");
    EXPECT_EQ(Logged(), c.logged);
  }
}

TEST_F(ProcGroupScriptTest, AWalkStaysValidWhenItsFunctionClearsAndAddsToTheGroup) {
  EXPECT_EQ(Run("g.Foreach(function() { log.append(this.x); if (this.x == 3) { g.Clear(); g.Add(a); } })"),
            "");
  EXPECT_EQ(Logged(), "3");
  EXPECT_EQ(Group().Size(), 1u);
  EXPECT_EQ(Run("g.Foreach(@() log.append(this.x)); g.Move(1, 0.5); g.Foreach(@() log.append(this.x))"), "");
  EXPECT_EQ(Logged(), "1,2");
}

TEST_F(ProcGroupScriptTest, AReleasedActorIsSkippedAtOnceAndDroppedByMove) {
  std::weak_ptr<Actor2D> b = Native("b");
  ASSERT_EQ(Run("b = null;"), "");
  ASSERT_TRUE(b.expired());
  EXPECT_EQ(Run("g.Foreach(@() log.append(this.x))"), "");
  EXPECT_EQ(Logged(), "3,1");
  EXPECT_EQ(Group().Size(), 3u);
  EXPECT_EQ(Run("g.Move(-1, 2)"), "");
  EXPECT_EQ(Group().Size(), 2u);
  EXPECT_EQ(Text("a.x + \",\" + a.y + \",\" + c.x"), "0,2,2");
}

// Move sweeps its members first added first: of two blocks in a row pushed the same way, the back one
// stops at the front one only when it moves while the front one still stands.
TEST_F(ProcGroupScriptTest, MoveShiftsTheFirstAddedFirst) {
  ShapeSet shapes;
  ASSERT_TRUE(shapes.Loaded());
  struct Case {
    const char* name;
    bool backFirst;
    float backX;
  };
  const Case cases[] = {
      {"back added first: stopped 1 short of the front block", true, 1},
      {"front added first: the way is clear", false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto group = GroupWithWorld();
    ASSERT_EQ(Run("back <- torvan.Actor2D(); front <- torvan.Actor2D(); order <- torvan.Actor2DProcGroup()"),
              "");
    const std::shared_ptr<Actor2D> back = Native("back"), front = Native("front");
    // Boxes of half-extent 5: faces 2 apart.
    shapes.Play(*back, kBlock, group, 0, 0);
    shapes.Play(*front, kBlock, group, 12, 0);
    for (Actor2D* actor : {back.get(), front.get()}) {
      actor->callbackGroup = 1;
      actor->collisionMask = 1;
      actor->Warp(actor->x, 0);
    }
    ASSERT_EQ(Run(c.backFirst ? "order.Add(back); order.Add(front)" : "order.Add(front); order.Add(back)"),
              "");
    ASSERT_EQ(Run("order.Move(10, 0)"), "");
    EXPECT_NEAR(back->x, c.backX, 0.05f);
    EXPECT_NEAR(front->x, 22, 0.05f);
    ASSERT_EQ(Run("order = null; back = null; front = null"), "");
  }
}

TEST_F(ProcGroupScriptTest, RefusesWhatItCannotRead) {
  EXPECT_NE(Run("g.Foreach()").find("Foreach needs a function"), std::string::npos);
  EXPECT_NE(Run("g.Foreach(5, 1)").find("Foreach needs a function"), std::string::npos);
  EXPECT_NE(Run("g.Move(\"1\", 2)").find("Move needs two numbers"), std::string::npos);
  EXPECT_NE(Run("g.Move(1)").find("Move needs two numbers"), std::string::npos);
  EXPECT_NE(Run("g.Add(torvan.Sensor())").find("wrong type"), std::string::npos);
  EXPECT_EQ(Run("g.Add(7); g.Add(null)"), "");
  EXPECT_EQ(Group().Size(), 3u);
}

// Adds an actor that is gone at once.
void AddExpired(Actor2DProcGroup& group) { group.Add(std::make_shared<Actor2D>()); }

TEST(ProcGroupSweepTest, SweepsComeEverySixtyFramesSpreadOverTheGroups) {
  const std::size_t slotsBefore = Torvan::UpdateSignal.num_slots();
  Actor2DProcGroup first, second;
  AddExpired(first);
  AddExpired(second);
  auto kept = std::make_shared<Actor2D>();
  {
    Actor2DProcGroup cleared;
    cleared.Add(kept);
    cleared.Clear();
    cleared.Add(kept);
    EXPECT_EQ(Torvan::UpdateSignal.num_slots(), slotsBefore + 3);  // Clear then Add keeps one slot
  }
  EXPECT_EQ(Torvan::UpdateSignal.num_slots(), slotsBefore + 2);  // gone with its group

  std::vector<int> firstSweeps;
  int secondSweep = -1;
  for (int frame = 1; frame <= 200; ++frame) {
    Torvan::UpdateSignal();
    if (first.Size() == 0) {
      firstSweeps.push_back(frame);
      AddExpired(first);
    }
    if (second.Size() == 0 && secondSweep < 0) secondSweep = frame;
  }
  ASSERT_GE(firstSweeps.size(), 2u);
  EXPECT_GE(firstSweeps[0], 60);
  EXPECT_LE(firstSweeps[0], 119);
  EXPECT_EQ(firstSweeps[1], firstSweeps[0] + 60);
  // The next first connection starts one frame further back, unless the spread wrapped to 0.
  EXPECT_EQ(secondSweep, firstSweeps[0] == 119 ? 60 : firstSweeps[0] + 1);
}

}  // namespace
}  // namespace actor_test
