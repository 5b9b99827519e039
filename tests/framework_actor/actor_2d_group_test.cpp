// Actor2DGroup through its script class: the three passes in one table, rebuilds and what happens to
// them during a pass, the contact cache and its reports, Move and LoopVertical.

#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/camera.h"
#include "host/memory/frame_allocator.h"

#include "actor_collision_support.h"
#include "actor_test_support.h"

namespace actor_test {
namespace {

using Torvan::Actor2D;
using Torvan::Actor2DGroup;

class GroupTest : public ActorScriptTest {
 protected:
  void SetUp() override {
    ActorScriptTest::SetUp();
    ASSERT_TRUE(shapes_.Loaded());
    ASSERT_TRUE(Brel::FrameAllocator::Initialize(Brel::FrameAllocator::kDefaultSize));
    ASSERT_EQ(
        Run("g <- torvan.Actor2DGroup()\n"
            "w <- torvan.World2D()\n"
            "w.Init(-1000, -1000, 0, 5000, 5000, 0)\n"
            "log <- []\n"
            "function Log(text) { log.append(text) }\n"
            "function Joined() { local s = \"\"; foreach (t in log) s += t + \" \"; log.clear(); return s }"),
        "");
    const Sqrat::Object instance = Root("g");
    instance.Push();
    group_ = Sqrat::ClassType<Actor2DGroup>::Owner(vm_, -1);
    sq_poptop(vm_);
    ASSERT_TRUE(group_);
  }
  void TearDown() override {
    group_.reset();
    Brel::FrameAllocator::Finalize();
    ActorScriptTest::TearDown();
  }
  // A script-made actor `name` with id `id` playing `motion` at (x, y), in the group with callbackGroup
  // and callbackMask 1.
  std::shared_ptr<Actor2D> Make(const char* name, std::int32_t id, ShapeMotion motion, float x, float y) {
    EXPECT_EQ(Run(std::string(name) + " <- torvan.Actor2D()"), "");
    std::shared_ptr<Actor2D> actor = Native(name);
    actor->id = id;
    actor->group = 1;
    actor->callbackGroup = actor->callbackMask = 1;
    shapes_.Play(*actor, motion, group_, x, y);
    return actor;
  }
  std::string Log() { return Text("Joined()"); }

  ShapeSet shapes_;
  std::shared_ptr<Actor2DGroup> group_;
};

TEST_F(GroupTest, PassesRunUpdatesMovesAndContactTestsInTheirOrder) {
  struct Case {
    const char* name;
    int type;
    bool camera;
    const char* log;  // the updates see a.x: whether a has moved before b updates
    int hitFlag;      // a's hitLeft after the pass (5 before it)
  };
  const Case cases[] = {
      {"default", 1, false, "u1:0 u2:0 m:0 ", 0},
      {"interleaved with camera", 0, true, "u1:0 h1 u2:1 h2 ", 0},
      {"interleaved without camera", 3, false, "u1:0 h1 u2:1 h2 ", 5},
      {"staged", 2, true, "u1:0 u2:0 m:0 h1 h2 ", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(
        Run("g.ClearAll()\n"
            "g.SetWorld(w)\n"
            "g.SetCamera(" +
            std::string(c.camera ? "torvan.Camera2D()" : "null") +
            ")\n"
            "g.SetUpdateType(" +
            std::to_string(c.type) +
            ")\n"
            "g.SetOnMoveCallbackFunction(this, function() { Log(\"m:\" + a.x.tointeger()) })\n"
            "g.SetOnHitActorCallbackFunction(this, function(self, other, points) { Log(\"h\" + self.id) })"),
        "");
    const auto a = Make("a", 1, kBlock, 0, 0);
    const auto b = Make("b", 2, kBlock, 4, 0);
    ASSERT_EQ(Run("foreach (actor in [a, b]) {\n"
                  "  actor.vx = 1\n"
                  "  actor.SetUpdateFunction(function() { Log(\"u\" + id + \":\" + a.x.tointeger()); return "
                  "true })\n"
                  "}"),
              "");
    a->hitLeft = 5;
    ASSERT_EQ(Run("g.Update()"), "");
    EXPECT_EQ(Log(), c.log);
    EXPECT_FLOAT_EQ(a->x, 1);
    EXPECT_FLOAT_EQ(b->x, 5);
    EXPECT_EQ(a->hitLeft, c.hitFlag);
  }
  // The update mask leaves out actors whose group shares no bit with it.
  ASSERT_EQ(Run("g.SetUpdateType(1)\ng.SetUpdateMask(2)\ng.Update()"), "");
  EXPECT_EQ(Log(), "m:1 ");
}

TEST_F(GroupTest, AnUpdateStepTestsEachActorWhenItsTurnComes) {
  // a's update changes the mask or b's activity; b, after it, is updated or not by the state then.
  const auto a = Make("a", 1, kBare, 0, 0);
  const auto b = Make("b", 2, kBare, 0, 0);
  b->group = 2;
  ASSERT_EQ(Run("b.SetUpdateFunction(function() { Log(\"u2\"); return false })"), "");
  struct Case {
    int mask;            // before the pass
    const char* change;  // what a's update does
    const char* log;
  };
  const Case cases[] = {
      {1, "g.SetUpdateMask(3)", "u1 u2 "},
      {3, "g.SetUpdateMask(1)", "u1 "},
      {3, "b.isActive = false", "u1 "},
  };
  for (const int type : {Actor2DGroup::kDefaultPass, Actor2DGroup::kStagedPass}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(type) + " " + c.change);
      ASSERT_EQ(
          Run("g.SetUpdateType(" + std::to_string(type) + ")\ng.SetUpdateMask(" + std::to_string(c.mask) +
              ")\nb.isActive = true\na.SetUpdateFunction(function() { Log(\"u1\"); " + c.change +
              "; return false })\ng.Update()"),
          "");
      EXPECT_EQ(Log(), c.log);
    }
  }
}

TEST_F(GroupTest, EntriesSeeTheActorsBeforeThemUpdatedAndTheOnesAfterNot) {
  // A callback of one actor reads another's velocity, which a task of that one steps: a pass updates
  // its actors one after the other, entries and all, whatever kinds their entries are.
  const auto a = Make("a", 1, kBare, 0, 0);
  const auto b = Make("b", 2, kBare, 0, 0);
  const auto c = Make("c", 3, kBare, 0, 0);
  ASSERT_EQ(Run("b.SetTaskAddSpeed(1, 0)\n"
                "a.SetCallbackRepeat(function() { Log(\"a:\" + b.vx.tointeger()) }, 1)\n"
                "c.SetCallbackRepeat(function() { Log(\"c:\" + b.vx.tointeger()) }, 1)\n"
                "g.Update()\ng.Update()"),
            "");
  EXPECT_EQ(Log(), "a:0 c:1 a:1 c:2 ");
}

TEST_F(GroupTest, RebuildsWaitForThePassAndReleasedActorsAreSkipped) {
  const auto a = Make("a", 1, kBare, 0, 0);
  const auto b = Make("b", 2, kBare, 0, 0);
  EXPECT_EQ(Text("g.GetSize()"), "0");
  // Nothing packed yet: Clear releases nothing, even with members waiting.
  ASSERT_EQ(Run("g.ClearAll()"), "");
  EXPECT_FALSE(a->IsReleased());
  ASSERT_EQ(Run("g.Refresh()"), "");
  EXPECT_EQ(Text("g.GetSize()"), "2");
  EXPECT_EQ(b->groupIndex, 1);

  // a releases b, clears, refreshes and adds c during the pass: the size holds until its end, b is not
  // updated.
  ASSERT_EQ(Run("a.SetUpdateFunction(function() {\n"
                "  Log(\"u1\"); b.Release(); g.Refresh(); Log(\"size \" + g.GetSize()); return false })\n"
                "b.SetUpdateFunction(function() { Log(\"u2\"); return false })"),
            "");
  const auto c = Make("c", 3, kBare, 0, 0);
  ASSERT_EQ(Run("g.Update()"), "");
  // c joined at the pass's first rebuild.
  EXPECT_EQ(Log(), "u1 size 3 ");
  EXPECT_EQ(Text("g.GetSize()"), "2");
  EXPECT_EQ(c->groupIndex, 1);
  // Clear during a pass releases at once; the packed array changes at the end.
  ASSERT_EQ(Run("a.SetUpdateFunction(function() { g.Clear(1); Log(\"size \" + g.GetSize()); return false })\n"
                "c.SetUpdateFunction(function() { Log(\"u3\"); return false })\n"
                "g.Update()"),
            "");
  EXPECT_EQ(Log(), "size 2 ");
  EXPECT_EQ(Text("g.GetSize()"), "0");
  EXPECT_TRUE(group_->members.empty());
}

TEST_F(GroupTest, CachedContactsAreReportedOncePerPairAndCacheOnly) {
  const auto a = Make("a", 1, kBlock, 100, 100);
  const auto b = Make("b", 2, kBlock, 104, 100);
  const auto far = Make("far", 3, kBlock, 500, 100);
  b->callbackGroup = 3;
  ASSERT_EQ(Run("g.SetWorld(w)\ng.Refresh()\n"
                "foreach (actor in [a, b, far]) actor.Warp(actor.x, actor.y)\n"
                "foreach (actor in [a, b, far])\n"
                "  actor.SetContactTestCallbackFunction(function() { Log(\"c\" + id) })\n"
                "function Pair(one, two, point) { Log(one.id + \">\" + two.id + \"@\" + point.x) }"),
            "");
  ASSERT_EQ(Run("g.CacheContactTest()"), "");
  EXPECT_EQ(Log(), "c1 c2 ");
  EXPECT_EQ(a->contacted, 1);
  EXPECT_EQ(far->contacted, 0);
  // First only pairs whose second actor has bit 2; then the rest; then nothing is left.
  ASSERT_EQ(Run("g.ContactTest(-1, 2, this, Pair)"), "");
  const std::string first = Log();
  EXPECT_TRUE(first.starts_with("1>2@")) << first;
  ASSERT_EQ(Run("g.ContactTest(-1, -1, this, Pair)"), "");
  EXPECT_TRUE(Log().starts_with("2>1@"));
  ASSERT_EQ(Run("g.ContactTest(-1, -1, this, Pair)"), "");
  EXPECT_EQ(Log(), "");
  // The mean point lies between the two boxes.
  const float x = std::stof(first.substr(4));
  EXPECT_GE(x, 98.9f);
  EXPECT_LE(x, 106.1f);

  // A later frame sees an empty cache; so does a cache made before a rebuild.
  ASSERT_EQ(Run("g.CacheContactTest()"), "");
  Brel::FrameAllocator::Rewind();
  ASSERT_EQ(Run("Joined()\ng.ContactTest(-1, -1, this, Pair)"), "");
  EXPECT_EQ(Log(), "");
  ASSERT_EQ(
      Run("g.CacheContactTest()\nJoined()\nfar.Release()\ng.Refresh()\ng.ContactTest(-1, -1, this, Pair)"),
      "");
  EXPECT_EQ(Log(), "");
  // A report whose callback rebuilds the group stops there.
  ASSERT_EQ(Run("g.CacheContactTest()\nJoined()\n"
                "g.ContactTest(-1, -1, this, function(one, two, point) { Log(\"p\"); one.Release(); "
                "g.Refresh() })"),
            "");
  EXPECT_EQ(Log(), "p ");
}

TEST_F(GroupTest, AFullFrameBlockKeepsTheContactsThatFit) {
  std::vector<std::shared_ptr<Actor2D>> actors;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "n" + std::to_string(i);
    actors.push_back(Make(name.c_str(), i + 1, kBlock, float(100 + 300 * (i / 2)), float(100 + 4 * (i % 2))));
  }
  ASSERT_EQ(Run("g.SetWorld(w)\ng.Refresh()"), "");
  for (const auto& actor : actors) actor->Warp(actor->x, actor->y);
  ASSERT_TRUE(Brel::FrameAllocator::Initialize(1024));
  ASSERT_EQ(Run("g.CacheContactTest()\n"
                "function Pair(one, two, point) { Log(one.id + \">\" + two.id) }\n"
                "g.ContactTest(-1, -1, this, Pair)"),
            "");
  const std::string reported = Log();
  // Some pairs fit, not all twelve reports.
  EXPECT_NE(reported, "");
  EXPECT_EQ(reported.find("11>12"), std::string::npos) << reported;
  EXPECT_LE(Brel::FrameAllocator::Cursor(), Brel::FrameAllocator::Base() + 1024);
}

TEST_F(GroupTest, MoveAndLoopVerticalShiftActorsWithoutCollisionUpdates) {
  const auto a = Make("a", 1, kBlock, 0, 0);
  const auto b = Make("b", 2, kBlock, 0, 0);
  ASSERT_EQ(Run("g.Refresh()\ng.LoopVertical(100)"), "");  // no camera: nothing
  EXPECT_EQ(a->y, 0);
  ASSERT_EQ(Run("cam <- torvan.Camera2D()\ng.SetCamera(cam)"), "");
  Torvan::Camera2D& camera = *group_->camera;
  camera.left = 0;
  camera.top = 0;
  camera.right = 200;
  camera.bottom = 100;
  ASSERT_EQ(Run("g.Move(10, 20)"), "");
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(b->y, 20);
  EXPECT_EQ(a->left, -5) << "bounds wait for the next collision update";
  EXPECT_EQ(camera.left, 10);
  EXPECT_EQ(camera.bottom, 120);
  // Camera top 20, bottom 120: lo = (140 - 100) / 2 = 20; a band of 100 from there.
  a->y = 120;  // lo + height: moved up
  b->y = 20;   // lo: stays
  ASSERT_EQ(Run("g.LoopVertical(100)"), "");
  EXPECT_EQ(a->y, 20);
  EXPECT_EQ(b->y, 20);
  b->y = 19.5f;  // above lo: moved down
  ASSERT_EQ(Run("g.LoopVertical(100)"), "");
  EXPECT_EQ(b->y, 119.5f);
  // Anything but a Camera2D clears the camera; anything but a World2D the world.
  ASSERT_EQ(Run("g.SetCamera(torvan.Camera3D())\ng.SetWorld(w)\ng.SetWorld(cam)"), "");
  EXPECT_FALSE(group_->camera);
  EXPECT_FALSE(group_->world);
}

}  // namespace
}  // namespace actor_test
