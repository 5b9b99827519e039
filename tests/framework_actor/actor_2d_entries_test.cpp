// The callbacks and tasks scripts attach to an actor, run by its Update: when each callback calls its
// closure and ends, on-screen tests against the group's camera, reflection off the group's world, the
// tasks' changes, ids, and closures that change their own actor's list.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/camera.h"
#include "framework/actor/world/world_2d.h"

#include "actor_test_support.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <numbers>

namespace actor_test {
namespace {

using Torvan::Actor2D;

class ActorEntriesTest : public ActorScriptTest {
 protected:
  void SetUp() override {
    ActorScriptTest::SetUp();
    ASSERT_EQ(Run("calls <- 0\n"
                  "a <- torvan.Actor2D()\n"
                  "function Answer(result) { return function() { ::calls += 1; return result } }"),
              "");
  }
  // Runs `updates` updates of `a` and answers the call count after each, comma-separated.
  std::string CallsOverUpdates(int updates) {
    std::string seen;
    for (int i = 0; i < updates; ++i) {
      EXPECT_EQ(Run("a.Update()"), "");
      seen += (i ? "," : "") + Text("calls");
    }
    return seen;
  }
  // Puts `a` into a group of its own.
  std::shared_ptr<Torvan::Actor2DGroup> Group() {
    auto group = std::make_shared<Torvan::Actor2DGroup>();
    group->Add(Native("a"));
    return group;
  }
};

TEST_F(ActorEntriesTest, CallbacksCallTheirClosureWhenTheirConditionHoldsAndEndOnTruth) {
  struct Case {
    const char* setup;  // run after `a` and `calls` are fresh; `vx` starts at 0
    const char* calls;  // after each of six updates
  };
  const Case cases[] = {
      {"a.SetCallbackCount(Answer(null), 3, true)", "1,2,3,3,3,3"},
      {"a.SetCallbackCount(Answer(1), 3, true)", "1,1,1,1,1,1"},
      {"a.SetCallbackCount(Answer(null), 0, true)", "0,0,0,0,0,0"},
      {"a.SetCallbackCount(Answer(0), 3, false)", "0,0,0,1,2,3"},
      {"a.SetCallbackCount(Answer(true), 3, false)", "0,0,0,1,1,1"},
      {"a.SetCallbackCount(Answer(0.0), 0, false)", "1,2,3,4,5,6"},
      {"a.SetCallbackRepeat(Answer(null), 1)", "1,2,3,4,5,6"},
      {"a.SetCallbackRepeat(Answer(false), 3)", "1,1,1,2,2,2"},
      {"a.SetCallbackRepeat(Answer(\"done\"), 3)", "1,1,1,1,1,1"},
      {"a.SetCallbackSpeedX(Answer(null), 0, true)", "1,2,3,4,5,6"},
      {"a.SetCallbackSpeedX(Answer(null), 0, false)", "1,2,3,4,5,6"},
      {"a.SetCallbackSpeedX(Answer(null), 0.5, true); a.SetTaskAddSpeed(0.25, 0)", "0,0,1,2,3,4"},
      {"a.SetCallbackSpeedX(Answer({}), 0.5, true); a.SetTaskAddSpeed(0.25, 0)", "0,0,1,1,1,1"},
      {"a.SetCallbackSpeedY(Answer(null), -0.5, false); a.SetTaskAddSpeed(0, -0.25)", "0,0,1,2,3,4"},
      {"a.SetCallbackSpeedX(Answer(null), 0.0 / 0.0, true)", "0,0,0,0,0,0"},
      {"a.SetCallbackSpeedX(Answer(null), 0.0 / 0.0, false)", "0,0,0,0,0,0"},
      {"a.vx = 0.0 / 0.0; a.SetCallbackSpeedX(Answer(null), 0, false)", "0,0,0,0,0,0"},
      {"a.SetCallbackScalingX(Answer(null), 1, true); a.SetCallbackScalingY(Answer(null), 2, true)",
       "1,2,3,4,5,6"},
      {"a.SetCallbackRotationZ(Answer(null), 0.25, true); a.SetTaskAddRotation(0, 0, 0.1)", "0,0,0,1,2,3"},
      // The colour of a bare actor reads 1.
      {"a.SetCallbackColorA(Answer(null), 1, true); a.SetCallbackColorB(Answer(null), 0.9, false)",
       "1,2,3,4,5,6"},
      {"a.SetCallbackColorR(Answer(null), 0.5, false); a.SetCallbackColorG(Answer(null), 0.0 / 0.0, true)\n"
       "a.SetCallbackRepeat(Answer(null), 2)",
       "1,1,2,2,3,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    ASSERT_EQ(Run(std::string("calls = 0; a = torvan.Actor2D(); ") + c.setup), "");
    EXPECT_EQ(CallsOverUpdates(6), c.calls);
  }
}

TEST_F(ActorEntriesTest, OnScreenEntriesTestTheGroupCameraGrownByTheMargin) {
  struct Case {
    float x, y, margin;
    bool inside;  // the variant
    bool called;
  };
  const Case cases[] = {
      {100, 50, 0, true, true},       {100, 50, 0, false, false},  // exactly on the left edge: inside
      {84, 50, 16, true, true},       {84, 50, 16, false, false},  // 16 beyond with margin 16: inside
      {83.5, 50, 16, false, true},    {100, 200, 0, true, true},   // the bottom-right corner
      {100.5, 200.5, 0, true, false}, {150, 49, 0, false, true},
  };
  auto camera = std::make_shared<Torvan::Camera2D>();
  camera->left = 100;
  camera->top = 50;
  camera->right = 300;
  camera->bottom = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " margin " << c.margin << " inside "
                                    << c.inside);
    ASSERT_EQ(Run(std::string("calls = 0; a = torvan.Actor2D(); a.SetCallbackOnScreen(Answer(null), ") +
                  std::to_string(c.margin) + ", " + (c.inside ? "true" : "false") + ")"),
              "");
    const std::shared_ptr<Actor2D> a = Native("a");
    a->x = c.x;
    a->y = c.y;
    EXPECT_EQ(CallsOverUpdates(1), "0") << "without a group";
    const auto group = Group();
    EXPECT_EQ(CallsOverUpdates(1), "0") << "without a camera";
    group->camera = camera;
    EXPECT_EQ(CallsOverUpdates(1), c.called ? "1" : "0");
  }
}

TEST_F(ActorEntriesTest, AnExEnvironmentIsThisAndItsLossSkipsTheCall) {
  ASSERT_EQ(Run("env <- { seen = 0 }\n"
                "a.SetCallbackOnScreenEx(function() { seen += 1 }, 0, true, env)\n"
                "a.SetCallbackRepeat(function() { ::own <- this == ::a }, 1)"),
            "");
  const auto group = Group();
  auto camera = std::make_shared<Torvan::Camera2D>();
  camera->right = camera->bottom = 10;
  group->camera = camera;
  EXPECT_EQ(CallsOverUpdates(2), "0,0");
  EXPECT_EQ(Text("env.seen + \",\" + own"), "2,true");
  ASSERT_EQ(Run("local held = env; env = null; held = null; collectgarbage()"), "");
  EXPECT_EQ(CallsOverUpdates(1), "0");  // skipped, no crash
  EXPECT_EQ(Native("a")->TaskCount(), 2u);
}

TEST_F(ActorEntriesTest, AnActorThatOutlivesItsInstanceCallsNoClosure) {
  const char* const drops[] = {
      "a = null",
      // Collected out of a cycle through a table.
      "local t = { actor = a }; a.anime = t; t = null; a = null; collectgarbage()",
  };
  for (const char* drop : drops) {
    SCOPED_TRACE(drop);
    ASSERT_EQ(Run("calls = 0; a = torvan.Actor2D(); a.SetCallbackRepeat(Answer(null), 1); a.Update()"), "");
    const std::shared_ptr<Actor2D> a = Native("a");
    ASSERT_EQ(Run(drop), "");
    ASSERT_TRUE(sq_isnull(a->ScriptObject()));
    a->Update();
    a->Update();
    EXPECT_EQ(Text("calls"), "1");
    EXPECT_EQ(a->TaskCount(), 1u);
  }
}

// A world with one wall: a box centred at (110, 100), 10 wide on each side.
class Wall {
 public:
  explicit Wall(Torvan::World2D& world) : shape_(btVector3(10, 50, 10)) {
    object_.setCollisionShape(&shape_);
    btTransform place;
    place.setIdentity();
    place.setOrigin(btVector3(110, 100, 0));
    object_.setWorldTransform(place);
    world.Add(registration_, &object_, 1);
  }

 private:
  btBoxShape shape_;
  btCollisionObject object_;
  Torvan::WorldRegistration registration_;
};

TEST_F(ActorEntriesTest, ReflectionNegatesTheVelocityOffAWallAndKeepsTheSpeed) {
  auto world = std::make_shared<Torvan::World2D>();
  world->Init(0, 0, 0, 1280, 720, 0);
  Wall wall(*world);
  ASSERT_EQ(Run("a.x = 95; a.y = 100; a.vx = 10; a.callbackMask = 1\n"
                "id <- a.SetCallbackReflection(Answer(null), null, 0)\n"
                "refused <- a.SetCallbackReflection(Answer(null), 1, 0)"),
            "");
  EXPECT_EQ(Text("refused + \",\" + (a.SetTaskAutoRotation() - id)"), "-1,1");  // no id taken
  EXPECT_EQ(CallsOverUpdates(1), "0") << "without a group";
  const auto group = Group();
  EXPECT_EQ(CallsOverUpdates(1), "0") << "without a world";
  group->world = world;
  EXPECT_EQ(CallsOverUpdates(1), "1");
  const std::shared_ptr<Actor2D> a = Native("a");
  EXPECT_NEAR(a->vx, -10, 1e-4f);
  EXPECT_NEAR(a->vy, 0, 1e-4f);
  EXPECT_FLOAT_EQ(a->x, 95);  // the position stays
  // Heading away now: nothing is hit.
  EXPECT_EQ(CallsOverUpdates(1), "1");
  EXPECT_NEAR(a->vx, -10, 1e-4f);

  // At rest, or with a mask that misses the wall, nothing reflects.
  a->vx = 0;
  EXPECT_EQ(CallsOverUpdates(1), "1");
  a->vx = 10;
  a->callbackMask = 2;
  EXPECT_EQ(CallsOverUpdates(1), "1");
  EXPECT_FLOAT_EQ(a->vx, 10);
  // Without a closure the entry reflects each run and never ends.
  a->callbackMask = 1;
  a->ClearTask();
  ASSERT_EQ(Run("a.SetCallbackReflection(null, null, 0)"), "");
  EXPECT_EQ(CallsOverUpdates(1), "1");
  EXPECT_NEAR(a->vx, -10, 1e-4f);
  EXPECT_EQ(a->TaskCount(), 1u);
}

TEST_F(ActorEntriesTest, ReflectionBetweenTwoWallsStopsAfterItsBounceLimit) {
  auto world = std::make_shared<Torvan::World2D>();
  world->Init(0, 0, 0, 1280, 720, 0);
  Wall wall(*world);
  // A second wall 20 to the left of the first: a long step bounces between them.
  btBoxShape shape(btVector3(10, 50, 10));
  btCollisionObject object;
  object.setCollisionShape(&shape);
  btTransform place;
  place.setIdentity();
  place.setOrigin(btVector3(70, 100, 0));
  object.setWorldTransform(place);
  Torvan::WorldRegistration registration;
  world->Add(registration, &object, 1);
  ASSERT_EQ(Run("a.x = 90; a.y = 100; a.vx = 10000; a.callbackMask = 1\n"
                "a.SetCallbackReflection(Answer(null), null, 0)"),
            "");
  const auto group = Group();
  group->world = world;
  EXPECT_EQ(CallsOverUpdates(1), "1");
  const std::shared_ptr<Actor2D> a = Native("a");
  EXPECT_NEAR(std::abs(a->vx), 10000, 1);  // the speed is kept, whatever the direction
}

TEST_F(ActorEntriesTest, TasksChangeTheActorEachUpdate) {
  ASSERT_EQ(Run("a.SetTaskAddSpeed(1, 0); a.SetTaskAddSpeed(1, 0.5)\n"
                "a.SetTaskAddScaling(0.5, -0.25); a.SetTaskAddRotation(0.1, 0.2, 0.3)\n"
                "a.SetTaskAutoCollisionUpdate()\n"
                "a.Update(); a.Update()"),
            "");
  const std::shared_ptr<Actor2D> a = Native("a");
  EXPECT_FLOAT_EQ(a->vx, 4);
  EXPECT_FLOAT_EQ(a->vy, 1);
  EXPECT_FLOAT_EQ(a->sx, 2);
  EXPECT_FLOAT_EQ(a->sy, 0.5f);
  EXPECT_FLOAT_EQ(a->sz, 1);
  EXPECT_FLOAT_EQ(a->rz, 0.6f);

  // Colour steps clamp to [0, 1]; alpha is the first delta.
  auto controller = std::make_shared<RecordingController>();
  controller->color = {0.5f, 1, 0.95f, 1};
  a->anime = controller;
  ASSERT_EQ(Run("a.ClearTask(); a.SetTaskAddColor(-0.1, 0.1, -0.2, 0.02)"), "");
  for (int i = 0; i < 9; ++i) a->Update();
  EXPECT_GT(controller->color[3], 0);
  a->Update();
  EXPECT_NEAR(controller->color[3], 0, 1e-5f);
  a->Update();
  EXPECT_EQ(controller->color[3], 0);
  EXPECT_EQ(controller->color[0], 1);
  EXPECT_EQ(controller->color[1], 0);
  EXPECT_EQ(controller->color[2], 1);
}

TEST_F(ActorEntriesTest, AutoRotationFollowsTheMotionMirroredByTheDirection) {
  struct Case {
    float direction, vx, vy, rz;
  };
  const Case cases[] = {{1, 0, 1, std::numbers::pi_v<float> / 2},
                        {1, 1, 0, 0},
                        {-1, 1, 0, std::numbers::pi_v<float>},
                        {-1, 0, 1, std::numbers::pi_v<float> / 2}};
  ASSERT_EQ(Run("a.SetTaskAutoRotation()"), "");
  const std::shared_ptr<Actor2D> a = Native("a");
  for (const Case& c : cases) {
    a->direction = c.direction;
    a->vx = c.vx;
    a->vy = c.vy;
    a->Update();
    EXPECT_FLOAT_EQ(a->rz, c.rz) << c.direction << " " << c.vx << " " << c.vy;
  }
}

TEST_F(ActorEntriesTest, IdsComeFromOneCounterAcrossActors) {
  ASSERT_EQ(Run("b <- torvan.Actor2D()\n"
                "ids <- [a.SetTaskAddSpeed(1, 0), b.SetTaskAddSpeed(1, 0), a.SetCallbackCount(Answer(null), "
                "1, true),"
                "        a.SetTaskAddSpeed(1, 0), b.SetCallbackRepeat(Answer(null), 2)]"),
            "");
  EXPECT_EQ(Text("(ids[1] - ids[0]) + \",\" + (ids[2] - ids[1]) + \",\" + (ids[3] - ids[2]) + \",\" + "
                 "(ids[4] - ids[3])"),
            "1,1,1,1");
  // Another actor's id and an ended entry's id change nothing; ClearTask takes callbacks and tasks.
  ASSERT_EQ(Run("a.RemoveTask(ids[1]); a.Update(); a.RemoveTask(ids[2])"), "");
  EXPECT_EQ(Native("a")->TaskCount(), 2u);
  EXPECT_EQ(Native("b")->TaskCount(), 2u);
  ASSERT_EQ(Run("b.ClearTask()"), "");
  EXPECT_EQ(Native("b")->TaskCount(), 0u);
}

TEST_F(ActorEntriesTest, AClosureThatChangesItsOwnListLeavesTheWalkValid) {
  struct Case {
    const char* setup;
    const char* calls;  // after each of three updates
    std::size_t left;
  };
  const Case cases[] = {
      // Removes itself: ends although it answered false.
      {"own <- a.SetCallbackRepeat(function() { ::calls += 1; a.RemoveTask(::own); return false }, 1)",
       "1,1,1", 0},
      // Clears the list: the entry after it never runs.
      {"a.SetCallbackRepeat(function() { ::calls += 1; a.ClearTask() }, 1)\n"
       "a.SetCallbackRepeat(function() { ::calls += 100 }, 1)",
       "1,1,1", 0},
      // Removes the next entry before it runs.
      {"a.SetCallbackRepeat(function() { ::calls += 1; a.RemoveTask(::next) }, 1)\n"
       "next <- a.SetCallbackRepeat(function() { ::calls += 100 }, 1)",
       "1,2,3", 1},
      // Removes itself, then fails: it does not run again.
      {"own <- a.SetCallbackRepeat(function() { ::calls += 1; a.RemoveTask(::own); throw \"late\" }, 1)",
       "1,1,1", 0},
      // Drops the last hold on its actor.
      {"a.SetCallbackRepeat(function() { ::calls += 1; ::a = null }, 1)", "1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    ASSERT_EQ(Run(std::string("calls = 0; a = torvan.Actor2D()\n") + c.setup), "");
    const std::weak_ptr<Actor2D> actor = Native("a");
    std::string seen;
    for (int i = 0; i < 3 && !actor.expired(); ++i) {
      Run("if (::a) a.Update()");
      seen += (i ? "," : "") + Text("calls");
    }
    EXPECT_EQ(seen, c.calls);
    if (const std::shared_ptr<Actor2D> a = actor.lock()) {
      EXPECT_EQ(a->TaskCount(), c.left);
    }
  }
}

TEST_F(ActorEntriesTest, AValueThatCannotBeCalledFailsWhenFirstCalledAndStays) {
  ASSERT_EQ(Run("a.SetCallbackCount(5, 2, true)"), "");
  EXPECT_EQ(Run("a.Update()"), "the callback is not a function");
  EXPECT_EQ(Native("a")->TaskCount(), 1u);
}

}  // namespace
}  // namespace actor_test
