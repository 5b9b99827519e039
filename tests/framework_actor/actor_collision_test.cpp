// Actor collision over real Bullet: registration in the group's world across key frames, activity and
// world switches; bounds; the sweep and slide of a move; contact tests reported to the group.

#include "actor_collision_support.h"
#include "actor_test_support.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <functional>
#include <optional>

namespace actor_test {
namespace {

using Torvan::Actor2D;
using Torvan::Actor2DGroup;
using Torvan::World2D;

class ActorCollisionTest : public ActorScriptTest {
 protected:
  void SetUp() override {
    ActorScriptTest::SetUp();
    ASSERT_TRUE(shapes_.Loaded());
    group_ = GroupWithWorld();
  }
  void TearDown() override {
    group_.reset();
    ActorScriptTest::TearDown();
  }
  // A script-made actor `name` playing `motion` at (x, y) in the group.
  std::shared_ptr<Actor2D> Make(const char* name, ShapeMotion motion, float x, float y) {
    EXPECT_EQ(Run(std::string(name) + " <- torvan.Actor2D()"), "");
    std::shared_ptr<Actor2D> actor = Native(name);
    shapes_.Play(*actor, motion, group_, x, y);
    return actor;
  }
  bool InWorld(const Actor2D& actor, const World2D& world) const {
    if (actor.collisionObjects.empty()) return false;
    for (const auto& data : actor.collisionObjects)
      if (!data->IsIn(*world.CollisionWorld())) return false;
    return true;
  }

  ShapeSet shapes_;
  std::shared_ptr<Actor2DGroup> group_;
};

TEST_F(ActorCollisionTest, RegistrationFollowsKeyFramesActivityAndTheWorld) {
  const auto a = Make("a", kSwitching, 100, 100);
  World2D& world = *group_->world;
  ASSERT_EQ(a->collisionObjects.size(), 1u);
  EXPECT_TRUE(InWorld(*a, world));
  const Torvan::ActorCollisionData* first = a->collisionObjects[0].get();

  // Box to sphere: the same object stays registered, its pairs cleaned for the new shape.
  ASSERT_TRUE(a->SetKeyFrame(1));
  ASSERT_EQ(a->collisionObjects.size(), 1u);
  EXPECT_EQ(a->collisionObjects[0].get(), first);
  EXPECT_FALSE(first->shapeKindChanged);
  EXPECT_EQ(world.ObjectCount(), 1);
  // Two objects, then none.
  ASSERT_TRUE(a->SetKeyFrame(2));
  EXPECT_EQ(world.ObjectCount(), 2);
  EXPECT_TRUE(InWorld(*a, world));
  ASSERT_TRUE(a->SetKeyFrame(3));
  EXPECT_EQ(world.ObjectCount(), 0);
  EXPECT_TRUE(a->collisionObjects.empty());

  ASSERT_TRUE(a->SetKeyFrame(2));
  a->SetActive(false);
  EXPECT_EQ(world.ObjectCount(), 0);
  EXPECT_TRUE(a->collisionObjects.empty());
  a->SetActive(true);
  EXPECT_EQ(world.ObjectCount(), 2);

  // The group's world replaced: the objects leave the old one on the next update, then enter the new.
  const std::shared_ptr<World2D> old = group_->world;
  group_->world = std::make_shared<World2D>();
  group_->world->Init(0, 0, 0, 100, 100, 0);
  a->Warp(10, 10);
  EXPECT_EQ(old->ObjectCount(), 0);
  EXPECT_TRUE(InWorld(*a, *group_->world));
  // No world: out of the last one.
  const std::shared_ptr<World2D> second = group_->world;
  group_->world.reset();
  a->Warp(20, 20);
  EXPECT_EQ(second->ObjectCount(), 0);
  EXPECT_TRUE(a->collisionObjects.empty());
  // A world released and initialised again: nothing of the earlier generation is touched.
  group_->world = second;
  a->Warp(30, 30);
  EXPECT_EQ(second->ObjectCount(), 2);
  second->Init(0, 0, 0, 100, 100, 0);
  a->Warp(40, 40);
  EXPECT_EQ(second->ObjectCount(), 2);
  a->Release();
  EXPECT_EQ(second->ObjectCount(), 0);
}

TEST_F(ActorCollisionTest, BoundsComeFromTheFirstBoundsShape) {
  const auto a = Make("a", kWall, 100, 200);
  EXPECT_FLOAT_EQ(a->left, 90);
  EXPECT_FLOAT_EQ(a->right, 110);
  EXPECT_FLOAT_EQ(a->top, 100);
  EXPECT_FLOAT_EQ(a->bottom, 300);
  a->Warp(-50, 0);
  EXPECT_FLOAT_EQ(a->left, -60);
  EXPECT_FLOAT_EQ(a->bottom, 100);
  const auto bare = Make("b", kBare, 7, 8);
  EXPECT_EQ(bare->left, 7);
  EXPECT_EQ(bare->right, 7);
  EXPECT_EQ(bare->top, 8);
  EXPECT_EQ(bare->bottom, 8);
}

// The mover's box (half 5) starts at (50, 0); the wall's near face is at x = 90.
TEST_F(ActorCollisionTest, SweepsStopAndSlideAgainstOtherActors) {
  struct Case {
    const char* name;
    float dx, dy;
    std::int32_t mask;
    bool overhead;  // instead of the wall, a plain sphere above the path, met along z
    float expectX, expectY;
  };
  // Head-on: f.e + n leaves the box 1 short of the face. At an angle: up to there, then slid along
  // the face by the rest of the extended motion's tangential part.
  // Sliding along a face normal to x keeps the whole extended y motion.
  const float slideY = 20.0f * (1 + 1 / std::sqrt(2000.0f));
  const Case cases[] = {
      {"head-on wall", 40, 0, 1, 0, 84, 0},
      {"angled slide", 40, 20, 1, 0, 84, slideY},
      {"tangent below the threshold stops", 40, 0.01f, 1, 0, 50, 0},
      {"z-facing normal skipped", 40, 0, 1, true, 90, 0},
      {"collisionMask 0 passes through", 40, 0, 0, 0, 90, 0},
      {"mask sharing no bit passes through", 40, 0, 2, 0, 90, 0},
      {"short of the wall", 20, 0, 1, 0, 70, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    group_ = GroupWithWorld();
    // Its lowest point is 0.5 above the top of the path's middle: the mover's box (half thickness 1 with the
    // sweep's margin) first meets it from below.
    btSphereShape ball(10);
    btCollisionObject overhead;
    overhead.setCollisionShape(&ball);
    overhead.getWorldTransform().setOrigin(btVector3(94, 0, 10.5f));
    struct Placed {
      btCollisionWorld* world;
      btCollisionObject* object;
      ~Placed() { world->removeCollisionObject(object); }
    };
    std::optional<Placed> placed;
    if (c.overhead) {
      group_->world->CollisionWorld()->addCollisionObject(&overhead, 1, -1);
      placed.emplace(group_->world->CollisionWorld(), &overhead);
    } else {
      const auto wall = Make("wall", kWall, 100, 0);
      wall->callbackGroup = 1;
      wall->Warp(100, 0);
    }
    const auto mover = Make("mover", kBlock, 50, 0);
    mover->callbackGroup = 4;
    mover->Warp(50, 0);
    mover->collisionMask = c.mask;
    mover->MoveBy(c.dx, c.dy);
    EXPECT_NEAR(mover->x, c.expectX, 0.05f);
    EXPECT_NEAR(mover->y, c.expectY, 0.05f);
  }
}

TEST_F(ActorCollisionTest, AnActorNeverSweepsIntoItsOwnObjects) {
  // Its registered box lies on the path of its bounds box.
  const auto a = Make("a", kBlock, 0, 0);
  a->callbackGroup = 1;
  a->collisionMask = 1;
  a->Warp(0, 0);
  a->MoveBy(30, 0);
  EXPECT_FLOAT_EQ(a->x, 30);
}

TEST_F(ActorCollisionTest, ContactTestReportsEachTouchedObjectOnceWithAllItsPoints) {
  ASSERT_EQ(Run("hits <- []\n"
                "function onHit(self, other, points) {\n"
                "  hits.append([self.id, other.id, points.len(), points[0].x, points[0].index])\n"
                "}"),
            "");
  const auto a = Make("a", kTwoProbes, 100, 100);
  const auto b = Make("b", kBlock, 105, 100);
  a->id = 1;
  b->id = 2;
  for (const auto& actor : {a, b}) {
    actor->callbackGroup = 1;
    actor->Warp(actor->x, actor->y);
  }
  Torvan::SetScriptCallback(group_->onHitActor, vm_, Handle("this"), Root("onHit").GetObject());

  a->callbackMask = 1;
  a->flags |= Actor2D::kMoving;
  a->ContactTest();
  EXPECT_EQ(Text("hits.len()"), "1");
  EXPECT_EQ(Text("hits[0][0] + \",\" + hits[0][1]"), "1,2");
  // Each of the two probes finds points on the one box.
  EXPECT_EQ(Text("hits[0][2] >= 2"), "true");
  EXPECT_EQ(Text("hits[0][4]"), "0");
  // Masks that share no bit: nothing; not moving: nothing.
  a->callbackMask = 2;
  a->ContactTest();
  EXPECT_EQ(Text("hits.len()"), "1");
  a->callbackMask = 1;
  a->flags &= std::uint8_t(~Actor2D::kMoving);
  a->ContactTest();
  EXPECT_EQ(Text("hits.len()"), "1");
}

Actor2D* nested = nullptr;
void Nest() {
  nested->ContactTest();
  nested->anime->SetMotion(kBare, 0);
}

TEST_F(ActorCollisionTest, HitCallbacksMayKeepThePointsAndCannotNestContactTests) {
  ASSERT_EQ(Run("kept <- null\ncalls <- 0\n"
                "function onHit(self, other, points) {\n"
                "  ++calls\n"
                "  kept = points\n"
                "  nest()\n"
                "}"),
            "");
  const auto a = Make("a", kBlock, 100, 100);
  const auto b = Make("b", kBlock, 104, 100);
  for (const auto& actor : {a, b}) {
    actor->callbackGroup = actor->callbackMask = 1;
    actor->flags |= Actor2D::kMoving;
    actor->Warp(actor->x, actor->y);
  }
  // The callback starts another contact test (which does nothing) and moves the touched actor's shapes
  // away by changing its key frame (the points are copies).
  nested = b.get();
  torvan_.Func("nest", &Nest);
  ASSERT_EQ(Run("nest <- torvan.nest"), "");
  Torvan::SetScriptCallback(group_->onHitActor, vm_, Handle("this"), Root("onHit").GetObject());
  a->ContactTest();
  EXPECT_EQ(Text("calls"), "1");
  EXPECT_EQ(Text("kept.len() > 0"), "true");
  EXPECT_EQ(Text("typeof kept[0].x"), "float");
  EXPECT_TRUE(b->collisionObjects.empty());
  // A failing callback raises to the caller.
  ASSERT_EQ(Run("function onHit(self, other) {}"), "");
  Torvan::SetScriptCallback(group_->onHitActor, vm_, Handle("this"), Root("onHit").GetObject());
  b->anime->SetMotion(kBlock, 0);
  EXPECT_THROW(a->ContactTest(), Torvan::ScriptError);
}

}  // namespace
}  // namespace actor_test
