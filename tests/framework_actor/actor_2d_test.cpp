// Actor2D: set-up, the update step with its task list, moves and parents, the world transform, key-frame
// points, drawing through the controller and what the actor's destruction leaves behind.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "platform/services/debug_output.h"
#include "render/script/draw_command_slot.h"

#include "actor_test_support.h"

#include <numbers>
#include <vector>

namespace actor_test {
namespace {

using Torvan::Actor2D;

struct Actor {
  std::shared_ptr<Actor2D> actor = std::make_shared<Actor2D>();
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  Actor() { actor->anime = controller; }
  Actor2D* operator->() const { return actor.get(); }
};

HSQOBJECT Null() {
  HSQOBJECT null;
  sq_resetobject(&null);
  return null;
}

void ExpectMatrixNear(const Brel::MATRIX& actual, const Brel::MATRIX& expected) {
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NEAR(actual.m[row][column], expected.m[row][column], 1e-4f) << row << ", " << column;
}

// Captures the debug output while it lives.
struct DebugLines {
  DebugLines() {
    vemra::platform::InstallDebugOutputSink([this](std::string_view line) { text += line; });
  }
  ~DebugLines() { vemra::platform::RemoveDebugOutputSink(); }
  std::string text;
};

using ActorTest = ScriptActorTest;

TEST_F(ActorTest, InitPlacesTheActorCallsItsInitFunctionAndHooksTheController) {
  ASSERT_EQ(Run("me <- { name = \"me\" }\n argument <- 5\n"
                "function init(argument) { ::seen <- name + \" \" + argument }\n"
                "function twoArguments(a, b) {}"),
            "");
  Actor a;
  a->SetScriptObject(vm_, Handle("me"));
  const Sqrat::Object argument = Root("argument");
  a->Init(10, 20, -1, Handle("init"), argument.GetObject());
  EXPECT_EQ(Text("seen"), "me 5");  // `this` is the actor's instance
  EXPECT_FLOAT_EQ(a->x, 10);
  EXPECT_FLOAT_EQ(a->y, 20);
  EXPECT_FLOAT_EQ(a->direction, -1);
  EXPECT_EQ(std::vector<float>({a->left, a->top, a->right, a->bottom}), std::vector<float>({10, 20, 10, 20}));
  EXPECT_EQ(a.controller->owner, a.actor.get());
  EXPECT_FLOAT_EQ(a.controller->collisionPosition.x, 10);
  EXPECT_FLOAT_EQ(a.controller->collisionPosition.y, 20);
  Brel::MATRIX facing = Brel::MatrixIdentity();
  facing.m[0][0] = -1;
  ExpectMatrixNear(a.controller->collisionMatrix, facing);
  EXPECT_EQ(a.controller->collisionUpdates, 1);
  ExpectMatrixNear(a.controller->world, a->WorldTransform());

  // The key-frame callback runs the collision update.
  a->x = 30;
  ASSERT_TRUE(a.controller->keyFrameCallback);
  a.controller->keyFrameCallback();
  EXPECT_FLOAT_EQ(a->left, 30);
  EXPECT_FLOAT_EQ(a.controller->collisionPosition.x, 30);

  Actor b;
  EXPECT_EQ(b->id, a->id + 1);
  EXPECT_THROW(b->Init(0, 0, 1, Handle("twoArguments"), Null()), Torvan::ScriptError);
}

TEST_F(ActorTest, TheUpdateFunctionsTruthDecidesWhetherTasksAndTheControllerRun) {
  struct Case {
    const char* result;
    bool moving;
  };
  const Case cases[] = {{"null", false}, {"0", false},     {"0.0", false}, {"false", false},
                        {"\"\"", true},  {"\"no\"", true}, {"1", true},    {"0.5", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ASSERT_EQ(Run(std::string("function update() { ::calls += 1; return ") + c.result + " }\n ::calls <- 0"),
              "");
    Actor a;
    int taskRuns = 0;
    a->AddTask([&] { return ++taskRuns, false; });
    a->flags |= Actor2D::kMoving;
    a->SetUpdateFunction(vm_, Handle("update"), Handle("update"));
    a->Update();
    EXPECT_EQ(Text("calls"), "1");
    EXPECT_EQ(a->IsMoving(), c.moving);
    EXPECT_EQ(taskRuns, c.moving ? 1 : 0);
    EXPECT_EQ(a.controller->updates, c.moving ? 1 : 0);
  }

  // Without an update function the moving bit keeps its value and everything else runs.
  Actor a;
  a->Update();
  EXPECT_FALSE(a->IsMoving());
  EXPECT_EQ(a.controller->updates, 1);
  ASSERT_EQ(Run("function withParameter(x) { return true }"), "");
  a->SetUpdateFunction(vm_, Null(), Handle("withParameter"));
  EXPECT_THROW(a->Update(), Torvan::ScriptError);
  EXPECT_EQ(a.controller->updates, 1);
}

TEST(ActorTasks, TheWalkRunsEntriesInOrderAndHonoursRemovalsMadeDuringIt) {
  struct Case {
    const char* name;
    // Adds the tasks, each writing its letter into `ran`; answers the letters left in the list after.
    void (*setup)(Actor2D&, std::string& ran);
    const char* firstWalk;
    const char* secondWalk;
  };
  const Case cases[] = {
      {"a finished entry goes before the next runs",
       [](Actor2D& a, std::string& ran) {
         a.AddTask([&ran] { return ran += 'a', true; });
         a.AddTask([&ran] { return ran += 'b', false; });
       },
       "ab", "b"},
      {"an entry removes a later one",
       [](Actor2D& a, std::string& ran) {
         const std::int32_t next = Actor2D::NextTaskId() + 2;  // the id `c` gets
         a.AddTask([&a, &ran, next] { return ran += 'a', a.RemoveTask(next), false; });
         a.AddTask([&ran] { return ran += 'c', false; });
       },
       "a", "a"},
      {"an entry removes itself and finishes its call",
       [](Actor2D& a, std::string& ran) {
         const std::int32_t own = Actor2D::NextTaskId() + 1;
         a.AddTask([&a, &ran, own] { return a.RemoveTask(own), ran += 'a', false; });
         a.AddTask([&ran] { return ran += 'b', false; });
       },
       "ab", "b"},
      {"an entry clears the list",
       [](Actor2D& a, std::string& ran) {
         a.AddTask([&ran] { return ran += 'a', false; });
         a.AddTask([&a, &ran] { return ran += 'b', a.ClearTask(), false; });
         a.AddTask([&ran] { return ran += 'c', false; });
       },
       "ab", ""},
      {"an entry appended during the walk is reached in it",
       [](Actor2D& a, std::string& ran) {
         a.AddTask([&a, &ran] {
           ran += 'a';
           a.AddTask([&ran] { return ran += 'n', true; });
           return true;
         });
       },
       "an", ""},
      {"a task that updates its own actor",
       [](Actor2D& a, std::string& ran) {
         a.AddTask([&a, &ran] {
           ran += 'a';
           if (ran.size() == 1) a.Update();
           return true;
         });
         a.AddTask([&ran] { return ran += 'b', false; });
       },
       "aabb", "b"},
      {"an entry that ended in a nested walk runs in no other",
       [](Actor2D& a, std::string& ran) {
         a.AddTask([&a, &ran] {
           ran += 'a';
           if (ran == "a") a.Update();
           return true;
         });
         a.AddTask([&a, &ran] {
           ran += 'b';
           if (ran == "aab") a.Update();
           return false;
         });
       },
       "aabbb", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Actor2D actor;
    std::string ran;
    c.setup(actor, ran);
    actor.Update();
    EXPECT_EQ(ran, c.firstWalk);
    ran.clear();
    actor.Update();
    EXPECT_EQ(ran, c.secondWalk);
  }
}

TEST(ActorTasks, IdsComeFromOneCounterAndRemovalFindsTheFirstEntry) {
  Actor2D a, b;
  const std::int32_t first = a.AddTask([] { return false; });
  const std::int32_t second = b.AddTask([] { return false; });
  EXPECT_EQ(Actor2D::NextTaskId(), second + 1);  // consumes an id
  const std::int32_t third = a.AddTask([] { return false; });
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, second + 2);
  a.RemoveTask(second);  // not a's: nothing
  EXPECT_EQ(a.TaskCount(), 2u);
  a.RemoveTask(first);
  EXPECT_EQ(a.tasks.front().id, third);
  a.ClearTask();
  EXPECT_EQ(a.TaskCount(), 0u);
}

TEST(ActorTransform, TheWorldMatrixScalesAboutTheOriginTurnsAboutThePivotAndPlaces) {
  Actor2D a;
  a.x = 100, a.y = 50, a.z = 3;
  a.ox = 4, a.oy = -2;
  a.sx = 2, a.sy = 0.5f, a.sz = 1.5f;
  a.rx = 0.3f, a.ry = -0.2f, a.rz = 0.7f;
  for (float d : {1.0f, -1.0f}) {
    SCOPED_TRACE(d);
    a.direction = d;
    using namespace Brel;
    const MATRIX expected = MatrixMultiply(
        MatrixMultiply(
            MatrixMultiply(MatrixScaling(a.sx * d, a.sy, a.sz * d), MatrixTranslation(-a.ox, -a.oy, 0)),
            MatrixRotationRollPitchYaw(a.rx, a.ry, a.rz * d)),
        MatrixTranslation(a.x + a.ox, a.y + a.oy, a.z));
    ExpectMatrixNear(a.WorldTransform(), expected);
  }
  a.rx = a.ry = a.rz = 0;
  a.direction = 1;
  const Brel::VECTOR3 pivot = Brel::Vec3TransformCoord({4, -2, 0}, a.WorldTransform());
  // Scaled about the local origin to (8, -1), then moved by (x, y): the pivot is not a fixed point.
  EXPECT_NEAR(pivot.x, 108, 1e-4f);
  EXPECT_NEAR(pivot.y, 49, 1e-4f);

  // A real 3D controller receives the matrix from every warp.
  auto actor = std::make_shared<Actor2D>();
  auto controller = std::make_shared<Torvan::AnimationController3D>();
  actor->anime = controller;
  actor->rz = 0.5f;
  actor->Warp3D(7, 8, 9);
  ExpectMatrixNear(controller->world, actor->WorldTransform());
  EXPECT_NEAR(controller->world.m[3][2], 9, 1e-5f);
}

TEST(ActorPoints, KeyFramePointsArePlacedLikeTheActor) {
  struct Case {
    const char* name;
    float ox, oy, rz, direction;
    std::int32_t px, py;
    float expectX, expectY;
  };
  const float quarter = std::numbers::pi_v<float> / 2;
  const Case cases[] = {
      {"no turn", 3, 4, 0, 1, 5, 6, 105, 56},
      {"pivot (1, 0), no turn", 1, 0, 0, 1, 1, 0, 101, 50},
      {"pivot (1, 0), a quarter turn", 1, 0, quarter, 1, 1, 0, 101, 49},
      {"mirrored", 0, 0, 0, -1, 2, 3, 98, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Actor a;
    a->x = 100, a->y = 50;
    a->ox = c.ox, a->oy = c.oy, a->rz = c.rz, a->direction = c.direction;
    a.controller->pointX = c.px, a.controller->pointY = c.py;
    Brel::VECTOR3 point{0, 0, 42};
    a->GetPoint(0, point);
    EXPECT_NEAR(point.x, c.expectX, 1e-4f);
    EXPECT_NEAR(point.y, c.expectY, 1e-4f);
    EXPECT_FLOAT_EQ(point.z, 42);
    EXPECT_NEAR(a->GetPointX(1), c.expectX, 1e-4f);
    EXPECT_NEAR(a->GetPointY(1), c.expectY, 1e-4f);
    a->GetPointLocal(0, point);
    EXPECT_FLOAT_EQ(point.x, float(c.px));
    EXPECT_FLOAT_EQ(point.y, float(c.py));
  }
}

TEST(ActorMoves, MovesCarryChildrenWarpsDoNotAndMovingWithoutMotionSkipsTheCollisionUpdate) {
  Actor parent, child, grandchild;
  parent->Warp(10, 10);
  child->vx = 1;
  child->SetParent(parent.actor.get(), 10, 20);
  EXPECT_FLOAT_EQ(child->x, 20);
  EXPECT_FLOAT_EQ(child->y, 30);
  grandchild->SetParent(child.actor.get(), 0, 5);
  EXPECT_EQ(parent->ChildCount(), 1u);

  parent->MoveBy(3, 0);
  EXPECT_FLOAT_EQ(child->x, 13 + 11);  // offset grown by the child's velocity
  EXPECT_FLOAT_EQ(child->y, 30);
  EXPECT_FLOAT_EQ(grandchild->x, 24);  // depth first, after its parent
  EXPECT_FLOAT_EQ(grandchild->y, 35);
  ExpectMatrixNear(grandchild.controller->world, grandchild->WorldTransform());

  child->MoveBy(100, 100);  // a follower does not move by itself
  child->MoveByIfMoving(100, 100);
  EXPECT_FLOAT_EQ(child->x, 24);

  parent->Warp(0, 0);
  EXPECT_FLOAT_EQ(child->x, 24);  // until the parent's next move
  const int collisionUpdates = parent.controller->collisionUpdates;
  parent->MoveByIfMoving(0, 0);
  EXPECT_EQ(parent.controller->collisionUpdates, collisionUpdates);
  EXPECT_FLOAT_EQ(child->x, 0 + 12);
  parent->MoveByIfMoving(1, 0);
  EXPECT_EQ(parent.controller->collisionUpdates, collisionUpdates + 1);
  EXPECT_FLOAT_EQ(parent->x, 1);

  child->SetParent(nullptr, 0, 0);  // detached where it stands
  EXPECT_EQ(parent->ChildCount(), 0u);
  EXPECT_FLOAT_EQ(child->x, 14);
  child->MoveBy(1, 1);
  EXPECT_FLOAT_EQ(child->x, 15);
}

TEST(ActorMoves, ACycleIsRefusedAndADestroyedParentFreesItsChildren) {
  DebugLines debug;
  Actor first, second;
  auto parent = std::make_shared<Actor2D>();
  parent->Warp(5, 5);
  first->SetParent(parent.get(), 1, 0);
  second->SetParent(first.actor.get(), 1, 0);
  parent->SetParent(second.actor.get(), 0, 0);  // would close the ring
  first->SetParent(first.actor.get(), 0, 0);
  EXPECT_EQ(parent->GetParent(), nullptr);
  EXPECT_EQ(first->GetParent(), parent.get());
  EXPECT_NE(debug.text.find("SetParent"), std::string::npos);

  parent.reset();
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(second->GetParent(), first.actor.get());  // keeps its own parent
  EXPECT_FLOAT_EQ(first->x, 6);
  first->MoveBy(1, 0);
  EXPECT_FLOAT_EQ(first->x, 7);
  EXPECT_FLOAT_EQ(second->x, 8);
}

TEST(ActorLife, ActivityReleaseAndTheGroupAnActorReads) {
  Actor a;
  auto group = std::make_shared<Torvan::Actor2DGroup>();
  group->Add(a.actor);
  EXPECT_EQ(a->ownerGroup.lock(), group);
  EXPECT_EQ(a->groupNode->actor, a.actor);
  EXPECT_TRUE(group->dirty);
  group->dirty = false;

  const int collisionUpdates = a.controller->collisionUpdates;
  a->SetActive(true);  // already active: nothing
  EXPECT_EQ(a.controller->collisionUpdates, collisionUpdates);
  a->SetActive(false);
  a->SetActive(true);
  EXPECT_EQ(a.controller->collisionUpdates, collisionUpdates + 1);

  a->flags |= Actor2D::kMoving;
  a->Release();
  EXPECT_EQ(a->flags, Actor2D::kReleased);
  EXPECT_TRUE(group->dirty);
  group.reset();  // the actor outlives its group
  a->Release();
  EXPECT_EQ(a->ownerGroup.lock(), nullptr);
}

TEST(ActorDrawing, TheRenderConnectionDrawsWhileActiveAndVisibleAndNeverAfterTheActor) {
  auto slot = std::make_shared<Torvan::DrawCommandSlot>();
  const Torvan::DrawCommandRef ref{slot};
  Actor a;
  a->ConnectRenderSlot(ref, 0);
  slot->Execute();
  a->visible = false;
  slot->Execute();
  a->visible = true;
  a->SetActive(false);
  slot->Execute();
  EXPECT_EQ(a.controller->renders, 1);
  a->SetActive(true);
  a.controller->ConnectRenderSlot(ref, 0);  // the controller's own connection replaces the actor's
  a->SetActive(false);
  slot->Execute();
  EXPECT_EQ(a.controller->renders, 2);
  EXPECT_EQ(slot->Size(), 1u);

  a->ConnectRenderSlot(ref, 0);
  std::shared_ptr<RecordingController> controller = a.controller;
  a.actor.reset();
  EXPECT_EQ(controller->owner, nullptr);
  EXPECT_FALSE(controller->keyFrameCallback);
  slot->Execute();
  EXPECT_EQ(controller->renders, 2);
}

TEST(ActorWithoutController, ForwardersReadNothingAndIgnoreWrites) {
  Actor2D a;
  a.x = 10, a.y = 20;
  a.SetColor(0, 0.5f);
  a.SetFrame(4);
  a.Update();
  a.Warp(10, 20);
  EXPECT_FALSE(a.SetMotion(1, 2));
  EXPECT_FALSE(a.SetTake(3));
  EXPECT_FALSE(a.SetKeyFrame(0));
  EXPECT_TRUE(a.GetKeyFrameData().IsNull());
  EXPECT_EQ(a.GetFrame(), 0);
  EXPECT_EQ(a.GetSpeed(), 0);
  EXPECT_EQ(a.GetMotion() + a.GetKeyTake() + a.GetKeyFrame() + a.GetShader(), 0);
  EXPECT_FLOAT_EQ(a.GetColor(0), 1);
  EXPECT_FLOAT_EQ(a.GetPointX(0), 10);
  EXPECT_FLOAT_EQ(a.GetPointY(0), 20);

  Actor b;
  EXPECT_TRUE(b->SetTake(3));
  EXPECT_EQ(b->GetFrame(), 7);
  b->SetColor(3, 0.25f);
  EXPECT_FLOAT_EQ(b.controller->color[3], 0.25f);
  EXPECT_FLOAT_EQ(b->GetColor(3), 0.25f);
}

TEST_F(ActorTest, CallbacksWhoseEnvironmentIsGoneAreSkippedAndEndCallbacksSwallowFailures) {
  ASSERT_EQ(Run("env <- { count = 0 }\n"
                "function count() { count += 1; return true }\n"
                "function fail() { throw \"end failed\" }"),
            "");
  Actor a;
  a->SetUpdateFunction(vm_, Handle("env"), Handle("count"));
  a->SetEndTakeCallback(Handle("env"), Handle("count"));
  a->SetEndMotionCallback(Handle("env"), Handle("fail"));
  a->Update();
  a.controller->endTakeCallback();
  EXPECT_NO_THROW(a.controller->endMotionCallback());
  EXPECT_EQ(Text("env.count"), "2");
  EXPECT_TRUE(a->IsMoving());

  held_ = Sqrat::Object();
  ASSERT_EQ(Run("env = null"), "");
  DebugLines debug;
  a->flags &= std::uint8_t(~Actor2D::kMoving);
  a->Update();
  a->Update();
  a.controller->endTakeCallback();
  EXPECT_FALSE(a->IsMoving());  // skipped, as without an update function
  EXPECT_EQ(a.controller->updates, 3);
  std::size_t reports = 0;
  for (std::size_t at = debug.text.find("is gone"); at != std::string::npos;
       at = debug.text.find("is gone", at + 1))
    ++reports;
  EXPECT_EQ(reports, 2u) << debug.text;  // once for the update function, once for the end-take callback

  a->SetEndTakeCallback(Null(), Null());
  EXPECT_FALSE(a.controller->endTakeCallback);
  std::shared_ptr<RecordingController> controller = a.controller;
  a->SetEndMotionCallback(Handle("count"), Handle("count"));
  a.actor.reset();
  EXPECT_FALSE(controller->endMotionCallback);
}

}  // namespace
}  // namespace actor_test
