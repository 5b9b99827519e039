// World2D: rays over real Bullet objects, the registration guards across worlds and generations, the
// broadphase limit, the queries of the actors and the script class.

#include "framework/actor/world/world_2d.h"
#include "framework/actor/world/world_queries.h"

#include "platform/services/debug_output.h"
#include "support/render/graphics_fixture.h"

#include <btBulletCollisionCommon.h>

#include <deque>
#include <limits>

namespace actor_test {
namespace {

using Torvan::World2D;
using Torvan::WorldRegistration;

// Axis-aligned boxes made by the test, each with its registration.
class Boxes {
 public:
  btCollisionObject* Make(float x, float y, float half = 10) {
    shapes_.emplace_back(btVector3(half, half, half));
    objects_.emplace_back();
    btCollisionObject& object = objects_.back();
    object.setCollisionShape(&shapes_.back());
    btTransform place;
    place.setIdentity();
    place.setOrigin(btVector3(x, y, 0));
    object.setWorldTransform(place);
    return &object;
  }

 private:
  std::deque<btBoxShape> shapes_;
  std::deque<btCollisionObject> objects_;
};

TEST(World2DTest, RaysAnswerTheClosestHitOrOneWhenThereIsNothingToHit) {
  Boxes boxes;
  World2D world;
  world.Init(0, 0, 0, 1280, 720, 0);
  WorldRegistration registration;
  ASSERT_TRUE(world.Add(registration, boxes.Make(100, 100), 0x10002));  // filter group 2 (low 16 bits)
  ASSERT_TRUE(world.Add(registration, boxes.Make(200, 100), 4));
  EXPECT_TRUE(registration.IsIn(world));

  struct Case {
    const char* name;
    void (*before)(World2D&);
    Brel::VECTOR3 from, to;
    std::int32_t mask;
    float fraction;
    Brel::VECTOR3 point, normal;
  };
  const auto none = [](World2D&) {};
  const Case cases[] = {
      {"closest of two", none, {0, 100, 0}, {300, 100, 0}, -1, 0.3f, {90, 100, 0}, {-1, 0, 0}},
      {"from the other side", none, {300, 100, 0}, {0, 100, 0}, -1, 0.3f, {210, 100, 0}, {1, 0, 0}},
      {"the mask passes only the far box",
       none,
       {0, 100, 0},
       {300, 100, 0},
       4,
       190.0f / 300,
       {190, 100, 0},
       {-1, 0, 0}},
      {"mask bits above 16 do not count", none, {0, 100, 0}, {300, 100, 0}, 0x20000, 1, {}, {}},
      {"mask 0", none, {0, 100, 0}, {300, 100, 0}, 0, 1, {}, {}},
      {"missing everything", none, {0, 300, 0}, {300, 300, 0}, -1, 1, {}, {}},
      {"from equal to to inside a box", none, {100, 100, 0}, {100, 100, 0}, -1, 1, {}, {}},
      {"after Release", [](World2D& w) { w.Release(); }, {0, 100, 0}, {300, 100, 0}, -1, 1, {}, {}},
      {"after Release and Init",
       [](World2D& w) { w.Init(0, 0, 0, 1280, 720, 0); },
       {0, 100, 0},
       {300, 100, 0},
       -1,
       1,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before(world);
    const Brel::VECTOR3 untouched{-7, -7, -7};
    Brel::VECTOR3 point = untouched, normal = untouched;
    EXPECT_NEAR(world.RayTest(c.from, c.to, c.mask, &point, &normal), c.fraction, 1e-5f);
    const Brel::VECTOR3 expectPoint = c.fraction < 1 ? c.point : untouched;
    const Brel::VECTOR3 expectNormal = c.fraction < 1 ? c.normal : untouched;
    EXPECT_NEAR(point.x, expectPoint.x, 1e-3f);
    EXPECT_NEAR(point.y, expectPoint.y, 1e-3f);
    EXPECT_NEAR(normal.x, expectNormal.x, 1e-5f);
    EXPECT_NEAR(normal.y, expectNormal.y, 1e-5f);
    EXPECT_FLOAT_EQ(world.RayTest(c.from, c.to, c.mask, nullptr, nullptr), c.fraction);
  }
  EXPECT_EQ(world.ObjectCount(), 0);
  EXPECT_FALSE(registration.IsIn(world));
  EXPECT_TRUE(registration.IsEmpty());
}

TEST(World2DTest, AWorldThatIsNotLiveTakesNothingAndFindsNothing) {
  Boxes boxes;
  World2D world;
  WorldRegistration registration;
  btCollisionObject* box = boxes.Make(0, 0);
  EXPECT_FALSE(world.IsLive());
  EXPECT_FALSE(world.Add(registration, box, 1));
  world.Update();
  world.Release();
  EXPECT_FLOAT_EQ(world.RayTest({-50, 0, 0}, {50, 0, 0}, -1, nullptr, nullptr), 1.0f);
  EXPECT_TRUE(registration.IsEmpty());
  EXPECT_EQ(box->getBroadphaseHandle(), nullptr);
}

TEST(World2DTest, StaleRegistrationsLeaveTheObjectsOfOtherWorldsAndGenerationsAlone) {
  Boxes boxes;
  btCollisionObject* a = boxes.Make(100, 100);
  btCollisionObject* b = boxes.Make(300, 100);
  btCollisionObject* c = boxes.Make(500, 100);
  World2D world, other;
  world.Init(0, 0, 0, 1280, 720, 0);
  other.Init(0, 0, 0, 1280, 720, 0);
  WorldRegistration first, second, third;
  ASSERT_TRUE(world.Add(first, a, 1));
  const std::uint32_t generation = world.Generation();
  world.Release();  // takes `a` out: nothing keeps a handle into the old broadphase
  EXPECT_EQ(a->getBroadphaseHandle(), nullptr);
  world.Init(0, 0, 0, 1280, 720, 0);
  EXPECT_NE(world.Generation(), generation);
  ASSERT_TRUE(world.Add(second, b, 1));  // at index 0, where `a` was
  ASSERT_TRUE(other.Add(third, c, 1));   // at index 0 of the other world

  world.Remove(first, a);
  world.Remove(first, b);
  world.Refresh(first, b, 0);
  world.Remove(third, c);
  other.Remove(second, b);
  world.Remove(second, c);  // the right generation, but `c` is not in this world
  EXPECT_FALSE(world.Add(third, a, 1)) << "a registration of another world";
  EXPECT_EQ(world.ObjectCount(), 1);
  EXPECT_EQ(other.ObjectCount(), 1);
  EXPECT_FLOAT_EQ(world.RayTest({200, 100, 0}, {400, 100, 0}, 1, nullptr, nullptr), 0.45f);
  EXPECT_FLOAT_EQ(other.RayTest({400, 100, 0}, {600, 100, 0}, 1, nullptr, nullptr), 0.45f);

  // Through its own registration the object goes, and its filter group changes.
  world.Refresh(second, b, 2);
  EXPECT_FLOAT_EQ(world.RayTest({200, 100, 0}, {400, 100, 0}, 1, nullptr, nullptr), 1.0f);
  EXPECT_FLOAT_EQ(world.RayTest({200, 100, 0}, {400, 100, 0}, 2, nullptr, nullptr), 0.45f);
  world.Remove(second, b);
  EXPECT_EQ(world.ObjectCount(), 0);
}

TEST(World2DTest, AddingPastTheBroadphaseHandlesIsRefused) {
  EXPECT_EQ(World2D().MostObjects(), 16383);
  // Filling the script worlds' 16,384 handles takes Bullet seconds; the guard is the same for fewer.
  Boxes boxes;
  World2D world(64);
  world.Init(0, 0, 0, 1280, 720, 0);
  WorldRegistration registration;
  for (int i = 0; i < 63; ++i) ASSERT_TRUE(world.Add(registration, boxes.Make(20.0f * i, 0, 0.5f), 1)) << i;
  std::string debug;
  vemra::platform::InstallDebugOutputSink([&debug](std::string_view text) { debug += text; });
  EXPECT_FALSE(world.Add(registration, boxes.Make(-10, 0, 0.5f), 1));
  vemra::platform::RemoveDebugOutputSink();
  EXPECT_EQ(debug, "World2D: the broadphase holds 63 objects; one more is refused\n");
  EXPECT_EQ(world.ObjectCount(), 63);
  world.Update();
  EXPECT_NEAR(world.RayTest({-5, 0, 0}, {5, 0, 0}, 1, nullptr, nullptr), 0.45f, 1e-5f);
  EXPECT_FLOAT_EQ(world.RayTest({-20, 0, 0}, {-5, 0, 0}, 1, nullptr, nullptr), 1.0f);  // the refused one
}

// Collects the objects a contact test touched.
struct Touched : Torvan::WorldContactCallback {
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    objects.push_back(b->getCollisionObject());
    return 0;
  }
  std::vector<const btCollisionObject*> objects;
};

TEST(World2DTest, ContactTestsAndSweepsSeeRegisteredObjectsOnlyWhileTheWorldIsLive) {
  Boxes boxes;
  btCollisionObject* wall = boxes.Make(100, 0);
  btCollisionObject* probe = boxes.Make(85, 0);
  btBoxShape mover(btVector3(5, 5, 5));
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  to.setOrigin(btVector3(200, 0, 0));
  World2D world;
  world.Init(0, 0, 0, 1280, 720, 0);
  WorldRegistration registration;
  ASSERT_TRUE(world.Add(registration, wall, 1));
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "released");
    Touched touched;
    world.ContactTest(probe, touched);
    EXPECT_EQ(touched.objects,
              live ? std::vector<const btCollisionObject*>{wall} : std::vector<const btCollisionObject*>{});
    Torvan::WorldSweepCallback sweep(from.getOrigin(), to.getOrigin());
    world.ConvexSweep(&mover, from, to, sweep, 0);
    EXPECT_EQ(sweep.hasHit(), live);
    if (live) EXPECT_NEAR(sweep.m_closestHitFraction, 85.0f / 200, 1e-2f);
    world.Release();
  }
}

class World2DScriptTest : public graphics_test::GraphicsModuleTest {
 protected:
  void SetUp() override {
    GraphicsModuleTest::SetUp();
    Torvan::RegisterWorld2D(torvan_);
  }
};

TEST_F(World2DScriptTest, ScriptRaysFillVector3InstancesAndCheckTheirArguments) {
  ASSERT_EQ(RunMain("w <- torvan.World2D()\n"
                    "from <- torvan.Vector3(); to <- torvan.Vector3(); to.x = 100\n"
                    "p <- torvan.Vector3(); n <- torvan.Vector3(); p.z = 5\n"
                    "before <- w.RayTest(p, from, to, -1)\n"
                    "w.Update(); w.Clear(); w.CreateCollisionByMap(null, 0); w.RemoveCollisionByMap(null)\n"
                    "w.Init(0, 0, 0, 1280, 720, 0)\n"
                    "empty <- w.RayTest(null, from, to, -1)\n"
                    "emptyEx <- w.RayTestEx(p, n, from, to, -1)"),
            "");
  World2D* world = Native<World2D>("w");
  ASSERT_NE(world, nullptr);
  Boxes boxes;
  WorldRegistration registration;
  ASSERT_TRUE(world->Add(registration, boxes.Make(50, 0), 1));
  ASSERT_EQ(RunMain("hit <- w.RayTest(p, from, to, 1)\n"
                    "hitEx <- w.RayTestEx(p, n, from, to, 1)\n"
                    "result <- [before, empty, emptyEx, hit, hitEx, p.x, p.z, n.x]"),
            "");
  ASSERT_EQ(RunMain("assert(result[0] == 1.0 && result[1] == 1.0 && result[2] == 1.0)\n"
                    "assert(fabs(result[3] - 0.4) < 1e-5 && fabs(result[4] - 0.4) < 1e-5)\n"
                    "assert(fabs(result[5] - 40) < 1e-3 && result[6] == 0 && result[7] == -1)"),
            "");
  EXPECT_EQ(RunMain("w.RayTest(5, from, to, 1)"), "");  // a non-instance hit point: none
  EXPECT_EQ(RunMain("w.RayTest(null, from, to)"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("torvan.World2D.RayTest(null, from, to, 1)"), "error: this function isn't static");
  EXPECT_NE(RunMain("w.RayTestEx(null, n, from, to, 1)").find("wrong type"), std::string::npos);
  EXPECT_NE(RunMain("w.RayTest(null, 3, to, 1)").find("wrong type"), std::string::npos);
  world->Release();
}

}  // namespace
}  // namespace actor_test
