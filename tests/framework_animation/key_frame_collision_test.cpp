// Key-frame collision shapes against real Bullet: world transforms and bounding boxes, objects kept
// across key frames, group 1 lagging a rescale, the sphere radius rule, rotation leaving group 1 where
// it is, a rescale after a scale of 0, and group 2 in and out of a World2D's Bullet world.

#include "framework/actor/world/world_2d.h"
#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "framework/animation/sets/take_data.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

using Torvan::ActorCollisionData;
using Torvan::KeyFrameShape;

constexpr float kPi = 3.14159265f;

// Any controller holds the three lists; the 2D controller forwards its collision slots to its
// KeyFrameCollision with its current key frame, one line each, as this harness does.
struct Shapes {
  explicit Shapes(Torvan::Actor2D* owner = nullptr) { controller.owner = owner; }

  // A key-frame change.
  void Show(const Torvan::Animation2DKeyFrameData* key) {
    frame = key;
    collision.Rebuild(controller, frame);
  }
  // The actor's update: its position and a mirrored facing, then the placement.
  void Face(float x, float y, float direction) {
    const Brel::VECTOR3 position{x, y, 0};
    Brel::MATRIX facing = Brel::MatrixIdentity();
    facing.m[0][0] = direction;
    collision.SetTransform(&position, &facing);
  }
  void ShowAt(const Torvan::Animation2DKeyFrameData* key, float x, float y, float direction = 1) {
    Show(key);
    Face(x, y, direction);
    controller.UpdateCollisionTransforms();
  }
  void Scale(float x, float y, float z) { collision.SetScaling(controller, frame, x, y, z); }
  void Turn(float x, float y, float z) { collision.SetRotation(controller, x, y, z); }

  Torvan::AnimationController3D controller;
  Torvan::KeyFrameCollision collision;
  const Torvan::Animation2DKeyFrameData* frame = nullptr;
};

// A key frame over its own shape records, three groups in file order.
struct KeyFrame {
  std::vector<KeyFrameShape> shapes;
  Torvan::Animation2DKeyFrameData data;

  KeyFrame(std::initializer_list<KeyFrameShape> group1, std::initializer_list<KeyFrameShape> group2,
           std::initializer_list<KeyFrameShape> group3) {
    for (const auto& group : {group1, group2, group3}) shapes.insert(shapes.end(), group);
    data.shapeGroupEnds[0] = std::uint8_t(group1.size());
    data.shapeGroupEnds[1] = std::uint8_t(group1.size() + group2.size());
    data.shapeGroupEnds[2] = std::uint8_t(shapes.size());
    data.shapes = shapes.empty() ? nullptr : shapes.data();
  }
  KeyFrame(const KeyFrame&) = delete;
};

// A record as the set reader makes it: the centre turned with the shape.
KeyFrameShape Box(float a, float b, float x = 0, float y = 0, float degrees = 0) {
  const float t = degrees * kPi / 180;
  return {.kind = 0,
          .extentA = a,
          .extentB = b,
          .radius = 1,
          .cos = std::cos(t),
          .sin = std::sin(t),
          .x = x * std::cos(t) - y * std::sin(t),
          .y = x * std::sin(t) + y * std::cos(t)};
}
KeyFrameShape Sphere(float a, float x = 0, float y = 0) {
  return {.kind = 1, .extentA = a, .extentB = 7, .radius = a, .x = x, .y = y};
}

btVector3 HalfExtents(const ActorCollisionData& data) {
  return static_cast<const btBox2dShape*>(data.Shape())->getHalfExtentsWithMargin();
}

struct Box3 {
  btVector3 min, max;
};
Box3 AabbOf(const ActorCollisionData& data) {
  Box3 box;
  data.Shape()->getAabb(data.object->getWorldTransform(), box.min, box.max);
  return box;
}

void ExpectNear(const btVector3& actual, const btVector3& expected, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " component " << i;
}

TEST(KeyFrameCollisionTest, ObjectsArePlacedByTheCollisionTransformAndBulletBoundsThem) {
  KeyFrame frame({Box(4, 6, 1, 2, 30)}, {Sphere(3, -5, 0)}, {Box(2, 1, 0, 3)});
  Torvan::Actor2D* owner = reinterpret_cast<Torvan::Actor2D*>(0x1000);
  Shapes shapes(owner);
  auto& controller = shapes.controller;
  shapes.Show(&frame.data);
  ASSERT_EQ(controller.boundShapes.size(), 1u);
  ASSERT_EQ(controller.worldShapes.size(), 1u);
  ASSERT_EQ(controller.contactShapes.size(), 1u);

  shapes.Face(100, 50, -1);
  controller.UpdateCollisionTransforms();

  // Group 1: box turned by 30 degrees about its centre (1, 2) turned with it, then mirrored in x.
  const ActorCollisionData& box = *controller.boundShapes[0];
  EXPECT_EQ(box.owner, owner);
  EXPECT_EQ(box.kind, 2);
  EXPECT_EQ(box.index, 0);
  EXPECT_EQ(box.transform, &shapes.collision.Plain());
  EXPECT_EQ(box.object->getUserPointer(), &box);
  EXPECT_EQ(box.object->getCollisionShape(), box.Shape());
  const float c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const btVector3 centre(1 * c - 2 * s, 1 * s + 2 * c, 0);
  const btVector3 origin(100 - centre.x(), 50 + centre.y(), 0);
  ExpectNear(box.object->getWorldTransform().getOrigin(), origin, "box origin");
  // Basis rows: the facing's rows times the record's rows (cos, sin), (-sin, cos).
  const btMatrix3x3& basis = box.object->getWorldTransform().getBasis();
  ExpectNear(basis.getRow(0), btVector3(-c, -s, 0), "box basis row 0");
  ExpectNear(basis.getRow(1), btVector3(-s, c, 0), "box basis row 1");
  const btVector3 reach(c * 4 + s * 6, s * 4 + c * 6, 1);
  const Box3 bounds = AabbOf(box);
  ExpectNear(bounds.min, origin - reach, "box aabb min");
  ExpectNear(bounds.max, origin + reach, "box aabb max");

  // Group 2 and 3 follow the rotated transform (R is the identity so far).
  const ActorCollisionData& sphere = *controller.worldShapes[0];
  EXPECT_EQ(sphere.transform, &shapes.collision.Rotated());
  ExpectNear(sphere.object->getWorldTransform().getOrigin(), btVector3(105, 50, 0), "sphere origin");
  ExpectNear(AabbOf(sphere).min, btVector3(102, 47, -3), "sphere aabb min");
  ExpectNear(AabbOf(sphere).max, btVector3(108, 53, 3), "sphere aabb max");
  ExpectNear(controller.contactShapes[0]->object->getWorldTransform().getOrigin(), btVector3(100, 53, 0),
             "contact box origin");

  // Each placement counts one update revision, not two.
  const int revision = box.object->getUpdateRevisionInternal();
  controller.UpdateCollisionTransforms();
  EXPECT_EQ(box.object->getUpdateRevisionInternal(), revision + 1);
}

TEST(KeyFrameCollisionTest, GroupTwoGoesIntoAndOutOfTheWorldsBulletWorld) {
  KeyFrame frame({Box(1, 1)}, {Box(2, 2, 10, 0), Sphere(1, -10, 0)}, {Sphere(5)});
  Shapes shapes;
  auto& controller = shapes.controller;
  shapes.ShowAt(&frame.data, 300, 200);
  Torvan::World2D world(64);
  world.Init(0, 0, 0, 640, 480, 0);
  btCollisionWorld* bullet = world.CollisionWorld();

  controller.AddCollisionObjects(bullet, 4, 0x12);
  ASSERT_EQ(bullet->getNumCollisionObjects(), 2);
  EXPECT_EQ(bullet->getCollisionObjectArray()[0], controller.worldShapes[0]->object);
  EXPECT_EQ(bullet->getCollisionObjectArray()[1], controller.worldShapes[1]->object);
  const btBroadphaseProxy* proxy = controller.worldShapes[0]->object->getBroadphaseHandle();
  EXPECT_EQ(proxy->m_collisionFilterGroup, 4);
  EXPECT_EQ(proxy->m_collisionFilterMask, 0x12);
  controller.AddCollisionObjects(bullet, 4, 0x12);
  EXPECT_EQ(bullet->getNumCollisionObjects(), 2) << "an object already in a world is not added twice";

  // Rays along y = 200 meet the sphere (centre 290, radius 1) from the left and the box (centre 310,
  // half width 2) from the right.
  const struct {
    float from, to, hitX;
    int slot;
  } rays[] = {{0, 640, 289, 1}, {640, 0, 312, 0}};
  for (const auto& r : rays) {
    btCollisionWorld::ClosestRayResultCallback ray(btVector3(r.from, 200, 0), btVector3(r.to, 200, 0));
    ray.m_collisionFilterGroup = 0x2;
    bullet->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    ASSERT_TRUE(ray.hasHit()) << "from " << r.from;
    EXPECT_EQ(ray.m_collisionObject, controller.worldShapes[r.slot]->object);
    EXPECT_NEAR(ray.m_hitPointWorld.x(), r.hitX, 1e-2);
  }

  Torvan::World2D other(64);
  other.Init(0, 0, 0, 640, 480, 0);
  controller.RemoveCollisionObjects(other.CollisionWorld());
  EXPECT_EQ(bullet->getNumCollisionObjects(), 2) << "another world removes nothing";
  controller.RemoveCollisionObjects(bullet);
  EXPECT_EQ(bullet->getNumCollisionObjects(), 0);
  EXPECT_EQ(controller.worldShapes[0]->object->getBroadphaseHandle(), nullptr);
  controller.AddCollisionObjects(nullptr, 1, 1);
  controller.RemoveCollisionObjects(nullptr);
}

TEST(KeyFrameCollisionTest, KeyFrameChangesKeepTheObjectsOfEachSlot) {
  KeyFrame first({Box(1, 1), Box(2, 2)}, {Box(3, 3, 5, 0)}, {Sphere(1)});
  KeyFrame second({Sphere(4), Box(5, 6, 1, 1)}, {Sphere(2, -5, 0)}, {Sphere(3)});
  KeyFrame shorter({Box(1, 1)}, {}, {Sphere(1), Box(1, 2), Sphere(2)});
  KeyFrame empty({}, {}, {});
  Shapes shapes;
  auto& controller = shapes.controller;
  int callbacks = 0;
  controller.keyFrameCallback = [&] { ++callbacks; };
  shapes.Show(&first.data);
  EXPECT_EQ(callbacks, 1);
  const ActorCollisionData* bound0 = controller.boundShapes[0].get();
  const ActorCollisionData* bound1 = controller.boundShapes[1].get();
  const ActorCollisionData* world0 = controller.worldShapes[0].get();
  const ActorCollisionData* contact0 = controller.contactShapes[0].get();
  EXPECT_EQ(bound1->index, 1);

  Torvan::World2D world(64);
  world.Init(0, 0, 0, 640, 480, 0);
  controller.AddCollisionObjects(world.CollisionWorld(), 1, -1);
  shapes.Show(&second.data);
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(controller.boundShapes[0].get(), bound0);
  EXPECT_EQ(controller.boundShapes[1].get(), bound1);
  EXPECT_EQ(controller.worldShapes[0].get(), world0);
  EXPECT_EQ(controller.contactShapes[0].get(), contact0);
  EXPECT_TRUE(world0->IsIn(*world.CollisionWorld())) << "the registration stays";
  // New shapes and places; the slots whose shape turned from box to sphere are marked.
  EXPECT_EQ(bound0->Shape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
  EXPECT_TRUE(bound0->shapeKindChanged);
  EXPECT_FALSE(bound1->shapeKindChanged);
  ExpectNear(HalfExtents(*bound1), btVector3(5, 6, 1), "reused box");
  ExpectNear(bound1->LocalTransform().getOrigin(), btVector3(1, 1, 0), "reused box centre");
  EXPECT_TRUE(world0->shapeKindChanged);
  EXPECT_FALSE(contact0->shapeKindChanged) << "sphere to sphere";
  EXPECT_EQ(world0->object->getCollisionShape(), world0->Shape());

  // Fewer and more: the surviving slots keep their objects; a dropped one still held elsewhere (as an
  // actor holds what it registered) lives on.
  std::shared_ptr<ActorCollisionData> held = controller.worldShapes[0];
  controller.RemoveCollisionObjects(world.CollisionWorld());
  shapes.Show(&shorter.data);
  EXPECT_EQ(controller.boundShapes.size(), 1u);
  EXPECT_EQ(controller.boundShapes[0].get(), bound0);
  EXPECT_TRUE(controller.worldShapes.empty());
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(held->object->getUserPointer(), held.get());
  ASSERT_EQ(controller.contactShapes.size(), 3u);
  EXPECT_EQ(controller.contactShapes[0].get(), contact0);
  for (std::uint16_t i = 1; i < 3; ++i) {
    const ActorCollisionData& added = *controller.contactShapes[i];
    EXPECT_EQ(added.index, i);
    EXPECT_EQ(added.kind, 2);
    EXPECT_EQ(added.transform, &shapes.collision.Rotated());
    EXPECT_FALSE(added.shapeKindChanged) << "a first shape is no switch";
  }

  shapes.Show(nullptr);
  EXPECT_EQ(callbacks, 3) << "no key frame: nothing, not even the callback";
  EXPECT_EQ(controller.contactShapes.size(), 3u);
  shapes.Show(&empty.data);
  EXPECT_EQ(callbacks, 4);
  EXPECT_TRUE(controller.boundShapes.empty() && controller.worldShapes.empty() &&
              controller.contactShapes.empty());
  // Empty lists and a key frame without shapes: still the callback, still no shapes; then shapes again.
  shapes.Show(&empty.data);
  EXPECT_EQ(callbacks, 5);
  EXPECT_TRUE(controller.boundShapes.empty() && controller.contactShapes.empty());
  shapes.Show(&first.data);
  EXPECT_EQ(callbacks, 6);
  EXPECT_EQ(controller.boundShapes.size(), 2u);
  EXPECT_EQ(controller.contactShapes.size(), 1u);
  EXPECT_EQ(controller.worldShapes.size(), 1u);
  controller.ClearCollisionShapes();
  shapes.Show(&empty.data);
  EXPECT_TRUE(controller.boundShapes.empty() && controller.worldShapes.empty());
  shapes.Show(&second.data);
  EXPECT_EQ(controller.boundShapes.size(), 2u) << "a cleared controller builds its shapes afresh";
}

TEST(KeyFrameCollisionTest, CallbacksAreSetByAFunctionAndClearedByNoneOrAnEmptyOne) {
  Shapes shapes;
  Torvan::ControllerCallback& callback = shapes.controller.endTakeCallback;
  EXPECT_FALSE(callback);
  EXPECT_THROW(callback(), std::bad_function_call);
  int calls = 0;
  callback = [&] { ++calls; };
  ASSERT_TRUE(callback);
  callback();
  callback.Copy()();
  EXPECT_EQ(calls, 2);
  callback = std::function<void()>();
  EXPECT_FALSE(callback) << "an empty function sets none";
  EXPECT_FALSE(callback.Copy());
  callback = [&] { ++calls; };
  callback = nullptr;
  EXPECT_FALSE(callback);
  // A callback that replaces itself while a copy of it runs.
  callback = [&] {
    callback = [&] { calls += 10; };
    ++calls;
  };
  callback.Copy()();
  callback.Copy()();
  EXPECT_EQ(calls, 13);
}

TEST(KeyFrameCollisionTest, GroupOneKeepsTheOldScaleUntilTheKeyFrameChanges) {
  KeyFrame frame({Box(2, 3, 1, 1)}, {Box(2, 3, 1, 1)}, {Sphere(2, 1, 1)});
  Shapes shapes;
  auto& controller = shapes.controller;
  shapes.ShowAt(&frame.data, 10, 10);

  shapes.Scale(2, 4, 5);
  const ActorCollisionData& bound = *controller.boundShapes[0];
  const ActorCollisionData& placed = *controller.worldShapes[0];
  ExpectNear(HalfExtents(bound), btVector3(2, 3, 1), "group 1 before the key frame changes");
  ExpectNear(bound.object->getWorldTransform().getOrigin(), btVector3(11, 11, 0), "group 1 place");
  // Groups 2 and 3 at once, world transforms included.
  ExpectNear(HalfExtents(placed), btVector3(4, 12, 5), "group 2");
  ExpectNear(placed.object->getWorldTransform().getOrigin(), btVector3(12, 14, 0), "group 2 place");
  EXPECT_NEAR(static_cast<const btSphereShape*>(controller.contactShapes[0]->Shape())->getRadius(), 4, 1e-5);

  shapes.Show(&frame.data);
  controller.UpdateCollisionTransforms();
  ExpectNear(HalfExtents(bound), btVector3(4, 12, 5), "group 1 after the key frame changed");
  ExpectNear(bound.object->getWorldTransform().getOrigin(), btVector3(12, 14, 0), "group 1 place");
}

TEST(KeyFrameCollisionTest, SphereRadiusIsExtentATimesScaleXAndBoxesScaleEachAxis) {
  struct Case {
    float a, b, radius, sx, sy, sz;
    float sphereRadius;
    btVector3 boxHalf;
  } cases[] = {
      {3, 9, 7, 1, 1, 1, 3, {3, 9, 7}},
      {3, 9, 7, 2, 10, 10, 6, {6, 90, 70}},
      {3, 9, 7, 0.5f, 1, 1, 1.5f, {1.5f, 9, 7}},
      {3, 9, 7, -2, 1, 1, 6, {6, 9, 7}},  // Bullet keeps scales positive
  };
  for (const Case& c : cases) {
    KeyFrameShape sphere = Sphere(c.a), box = Box(c.a, c.b);
    sphere.extentB = c.b;
    sphere.radius = c.radius;
    box.radius = c.radius;
    KeyFrame frame({}, {sphere, box}, {});
    Shapes shapes;
    auto& controller = shapes.controller;
    shapes.Scale(c.sx, c.sy, c.sz);
    shapes.Show(&frame.data);
    controller.UpdateCollisionTransforms();
    const auto& made = *static_cast<const btSphereShape*>(controller.worldShapes[0]->Shape());
    EXPECT_NEAR(made.getRadius(), c.sphereRadius, 1e-5) << "scale x " << c.sx;
    ExpectNear(AabbOf(*controller.worldShapes[0]).max, btVector3(1, 1, 1) * c.sphereRadius, "sphere bounds");
    ExpectNear(HalfExtents(*controller.worldShapes[1]), c.boxHalf, "box half extents");
    ExpectNear(AabbOf(*controller.worldShapes[1]).max, c.boxHalf, "box bounds");
  }
}

TEST(KeyFrameCollisionTest, RotationTurnsGroupsTwoAndThreeButNotGroupOne) {
  KeyFrame frame({Box(1, 1, 4, 0)}, {Box(1, 2, 4, 0)}, {Sphere(1, 0, 4)});
  Shapes shapes;
  auto& controller = shapes.controller;
  shapes.ShowAt(&frame.data, 50, 60);
  const ActorCollisionData& bound = *controller.boundShapes[0];
  const btTransform before = bound.object->getWorldTransform();
  const int revision = bound.object->getUpdateRevisionInternal();

  shapes.Turn(0, 0, kPi / 2);
  EXPECT_EQ(bound.object->getUpdateRevisionInternal(), revision) << "group 1 is not placed again";
  EXPECT_TRUE(bound.object->getWorldTransform() == before);
  // Bullet's basis turns (4, 0) to (0, 4) and (0, 4) to (-4, 0).
  const ActorCollisionData& placed = *controller.worldShapes[0];
  ExpectNear(placed.object->getWorldTransform().getOrigin(), btVector3(50, 64, 0), "group 2");
  ExpectNear(controller.contactShapes[0]->object->getWorldTransform().getOrigin(), btVector3(46, 60, 0),
             "group 3");
  // Turned a quarter, the box of half extents 1 by 2 spans 4 in x and 2 in y.
  ExpectNear(AabbOf(placed).max - AabbOf(placed).min, btVector3(4, 2, 2), "group 2 bounds");

  // R written out from Euler angles, and a later transform keeps it: rotated = matrix x R.
  const float x = 0.3f, y = -0.7f, z = 1.1f;
  shapes.Turn(x, y, z);
  const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
              sz = std::sin(z);
  const float r[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                         {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                         {-sy, cy * sx, cy * cx}};
  shapes.Face(1, 2, -1);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      EXPECT_NEAR(shapes.collision.Rotation()[row][column], r[row][column], 1e-6);
      const float mirrored = row == 0 ? -r[row][column] : r[row][column];
      EXPECT_NEAR(shapes.collision.Rotated().m[row][column], mirrored, 1e-6);
    }
  EXPECT_EQ(shapes.collision.Rotated().m[3][0], 1);
  EXPECT_EQ(shapes.collision.Rotated().m[3][1], 2);
}

TEST(KeyFrameCollisionTest, RescalingAfterAScaleOfZeroGivesFiniteShapes) {
  KeyFrame frame({Box(1, 2)}, {Box(1, 2)}, {Box(1, 2)});
  Shapes shapes;
  auto& controller = shapes.controller;
  shapes.Show(&frame.data);
  shapes.Scale(0, 5, 1);
  ExpectNear(HalfExtents(*controller.worldShapes[0]), btVector3(0, 10, 1), "scaled by 0");
  shapes.Scale(3, 5, 1);
  ExpectNear(HalfExtents(*controller.worldShapes[0]), btVector3(3, 10, 1), "group 2 rescaled");
  ExpectNear(HalfExtents(*controller.contactShapes[0]), btVector3(3, 10, 1), "group 3 rescaled");
  shapes.Show(&frame.data);
  controller.UpdateCollisionTransforms();
  ExpectNear(HalfExtents(*controller.boundShapes[0]), btVector3(3, 10, 1), "group 1 after the key frame");
  const Box3 bounds = AabbOf(*controller.boundShapes[0]);
  EXPECT_TRUE(std::isfinite(bounds.min.x()) && std::isfinite(bounds.max.y()));
}

}  // namespace
