// Actor collision in a group against the same work done directly:
// - Scene: 1,000 actors with one 8 x 8 half-extent box in each shape group, half of them in touching
//   pairs, spread over 4,096 x 4,096, all moving (velocities in -1..1, reversed each iteration) with
//   sweeps on and contact tests against each other.
// - InterleavedPass_Group: Actor2DGroup::Update with the interleaved pass: each actor's sweep and slide,
//   collision update and contact test. InterleavedPass_BulletDirect: per object the same Bullet calls
//   (convexSweepTest with the sweeper's own object refused before the narrow phase, updateSingleAabb,
//   contactTest). InterleavedPass_BulletSameObjects: those calls on objects made like the group's (ghost
//   objects, each with its own box of margin 0.1, the swept one's margin 1, the sweep's extension of 1),
//   which separates what the group adds from what its objects cost Bullet. InterleavedPass_Box2D: the
//   same scene as boxes in a b2DynamicTree: b2ShapeCast against the swept box's candidates, MoveProxy,
//   then b2TestOverlap against the box's candidates.
// - CacheContactTest_Group: Actor2DGroup::CacheContactTest (the frame block rewound each iteration);
//   ContactTest_BulletDirect: contactTest of every actor's contact box, collecting points.
//   heap_allocs_per_iteration counts every operator new in the timed loop.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/world/world_2d.h"
#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "framework/animation/sets/take_data.h"
#include "host/memory/frame_allocator.h"

#include "heap_allocations.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_distance.h>
#include <box2d/box2d.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

std::size_t HeapAllocations() { return allocations.load(); }

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

constexpr int kActors = 1000;
constexpr float kField = 4096;
constexpr float kHalf = 8;

// One key frame with the same box in each shape group.
struct BoxFrame {
  BoxFrame() {
    for (Torvan::KeyFrameShape& shape : shapes) shape = {.kind = 0, .extentA = kHalf, .extentB = kHalf};
    data.shapes = shapes;
    data.shapeGroupEnds[0] = 1;
    data.shapeGroupEnds[1] = 2;
    data.shapeGroupEnds[2] = 3;
  }
  Torvan::KeyFrameShape shapes[3];
  Torvan::Animation2DKeyFrameData data;
};

// Forwards the collision slots to its block with the one key frame, as the 2D controller does.
class BoxController : public Torvan::AnimationControllerBase {
 public:
  explicit BoxController(const Torvan::Animation2DKeyFrameData& frame) : frame_(frame) {}
  void UpdateCollisionShapes() override { collision_.Rebuild(*this, &frame_); }
  void SetCollisionTransform(const Brel::VECTOR3* position, const Brel::MATRIX* matrix) override {
    collision_.SetTransform(position, matrix);
  }
  std::int32_t GetTakeVariable(std::int32_t) override { return 0; }
  std::uint32_t GetFrameFlag(std::int32_t) override { return 0; }
  std::int32_t GetFrameVariable(std::int32_t) override { return 0; }
  std::int32_t GetFramePointX(std::int32_t) override { return 0; }
  std::int32_t GetFramePointY(std::int32_t) override { return 0; }
  void GetFramePoint(std::int32_t, float* x, float* y) override { *x = *y = 0; }
  void Update() override {}
  void Render() override {}

 private:
  Torvan::KeyFrameCollision collision_;
  const Torvan::Animation2DKeyFrameData& frame_;
};

struct Placement {
  float x, y, vx, vy;
};

// Pairs 12 apart (their boxes overlap by 4) for the first half, the rest anywhere.
std::vector<Placement> Placements() {
  std::mt19937 random(47);
  std::uniform_real_distribution<float> place(64, kField - 64), speed(-1, 1);
  std::vector<Placement> placements;
  for (int i = 0; i < kActors; ++i) {
    if (i < kActors / 2 && i % 2 == 1) {
      const Placement& partner = placements.back();
      placements.push_back({partner.x + 12, partner.y, speed(random), speed(random)});
    } else {
      placements.push_back({place(random), place(random), speed(random), speed(random)});
    }
  }
  return placements;
}

struct GroupScene {
  GroupScene() {
    Brel::FrameAllocator::Initialize(Brel::FrameAllocator::kDefaultSize);
    group->world = std::make_shared<Torvan::World2D>();
    group->world->Init(0, 0, 0, kField, kField, 0);
    group->updateType = 0;  // interleaved
    HSQOBJECT none;
    sq_resetobject(&none);
    for (const Placement& p : Placements()) {
      auto actor = std::make_shared<Torvan::Actor2D>();
      auto controller = std::make_shared<BoxController>(frame.data);
      controller->owner = actor.get();
      actor->anime = controller;
      actor->collisionMask = actor->callbackGroup = actor->callbackMask = 1;
      actor->group = 1;
      actor->vx = p.vx;
      actor->vy = p.vy;
      group->Add(actor);
      controller->UpdateCollisionShapes();
      actor->Init(p.x, p.y, 1, none, none);
      actor->flags |= Torvan::Actor2D::kMoving;
    }
    group->Refresh();
  }
  void Reverse() {
    for (Torvan::Actor2D* actor : group->packed) {
      actor->vx = -actor->vx;
      actor->vy = -actor->vy;
    }
  }

  BoxFrame frame;
  std::shared_ptr<Torvan::Actor2DGroup> group = std::make_shared<Torvan::Actor2DGroup>();
};

// Bodies at the placements with their velocities, made by `make` (body, place) and registered in
// `world` by their Registered() object.
template <typename Body, typename Make>
void PlaceBodies(Torvan::World2D& world, std::deque<Body>& bodies, Make make) {
  world.Init(0, 0, 0, kField, kField, 0);
  for (const Placement& p : Placements()) {
    Body& body = bodies.emplace_back();
    body.vx = p.vx;
    body.vy = p.vy;
    make(body, btVector3(p.x, p.y, 0));
  }
  for (Body& body : bodies) world.CollisionWorld()->addCollisionObject(body.Registered(), 1, -1);
}

// The same boxes as plain Bullet objects: one registered, one swept, one contact-tested per actor.
struct BulletScene {
  BulletScene() {
    PlaceBodies(world, bodies, [this](Body& body, const btVector3& place) {
      for (btCollisionObject* object : {&body.registered, &body.probe}) {
        object->setCollisionShape(&box);
        object->getWorldTransform().setOrigin(place);
      }
    });
  }
  static constexpr bool kExtended = false;
  struct Body {
    btCollisionObject* Swept() { return &registered; }
    btCollisionObject* Registered() { return &registered; }
    btCollisionObject* Probe() { return &probe; }
    const btConvexShape* SweptShape(const BulletScene& scene) const { return &scene.box; }
    void MoveBy(const btVector3& v) {
      registered.getWorldTransform().getOrigin() += v;
      probe.getWorldTransform().getOrigin() += v;
    }
    btCollisionObject registered, probe;
    float vx, vy;
  };

  btBox2dShape box{btVector3(kHalf, kHalf, 1)};
  std::deque<Body> bodies;  // objects stay where Bullet saw them
  Torvan::World2D world;
};

// The same scene as objects made like the group's: per body a sweep, a registered and a contact object,
// each a ghost object with its own unit box (margin 0.1) scaled to 8 x 8 x 1, the swept one with the
// sweep margin of 1.
struct GhostScene {
  GhostScene() {
    PlaceBodies(world, bodies, [](Body& body, const btVector3& place) {
      for (int i = 0; i < 3; ++i) {
        body.shapes[i].setMargin(0.1f);
        body.objects[i].setCollisionShape(&body.shapes[i]);
        body.shapes[i].setLocalScaling(btVector3(kHalf, kHalf, 1));
        body.objects[i].getWorldTransform().setOrigin(place);
      }
      body.shapes[kSwept].setMargin(1.0f);
    });
  }
  static constexpr int kSwept = 0, kTouching = 1, kRegistered = 2;
  static constexpr bool kExtended = true;  // the sweep's extension of 1
  struct Body {
    btCollisionObject* Swept() { return &objects[kSwept]; }
    btCollisionObject* Registered() { return &objects[kRegistered]; }
    btCollisionObject* Probe() { return &objects[kTouching]; }
    const btConvexShape* SweptShape(const GhostScene&) const { return &shapes[kSwept]; }
    void MoveBy(const btVector3& v) {
      for (btPairCachingGhostObject& object : objects) object.getWorldTransform().getOrigin() += v;
    }
    btBox2dShape shapes[3] = {btBox2dShape(btVector3(1, 1, 1)), btBox2dShape(btVector3(1, 1, 1)),
                              btBox2dShape(btVector3(1, 1, 1))};
    btPairCachingGhostObject objects[3];
    float vx, vy;
  };

  std::deque<Body> bodies;
  Torvan::World2D world;
};

struct SweepOthers : btCollisionWorld::ClosestConvexResultCallback {
  SweepOthers(const btCollisionObject* own)
      : ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)), self(own) {
    m_collisionFilterMask = 1;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != self && ClosestConvexResultCallback::needsCollision(proxy);
  }
  const btCollisionObject* self;
};

struct PointsOnOthers : btCollisionWorld::ContactResultCallback {
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != self && ContactResultCallback::needsCollision(proxy);
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    points.push_back(point.getPositionWorldOnB());
    return 0;
  }
  const btCollisionObject* self = nullptr;
  std::vector<btVector3> points;
};

void CountAllocations(benchmark::State& state, std::size_t before) {
  state.counters["heap_allocs_per_iteration"] =
      double(allocations.load() - before) / double(std::max<std::int64_t>(state.iterations(), 1));
}

void InterleavedPass_Group(benchmark::State& state) {
  GroupScene scene;
  for (auto _ : state) {
    scene.group->Update();
    scene.Reverse();
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(InterleavedPass_Group)->Unit(benchmark::kMillisecond);

// Per body: the sweep of its swept object along its velocity (lengthened by the scene's extension),
// its objects moved unless the sweep hit, its registered object's bounds brought up to date, and the
// contact test of its probe.
template <typename Scene>
void BulletPass(benchmark::State& state) {
  Scene scene;
  btCollisionWorld& world = *scene.world.CollisionWorld();
  PointsOnOthers contacts;
  contacts.m_collisionFilterMask = 1;
  for (auto _ : state) {
    for (typename Scene::Body& body : scene.bodies) {
      const btVector3 v(body.vx, body.vy, 0);
      const btTransform from = body.Swept()->getWorldTransform();
      btTransform to = from;
      to.getOrigin() += Scene::kExtended ? v + v / v.length() : v;
      SweepOthers sweep(body.Registered());
      world.convexSweepTest(body.SweptShape(scene), from, to, sweep, 0);
      if (!sweep.hasHit()) body.MoveBy(v);
      world.updateSingleAabb(body.Registered());
      contacts.self = body.Registered();
      contacts.points.clear();
      world.contactTest(body.Probe(), contacts);
      benchmark::DoNotOptimize(contacts.points.data());
      body.vx = -body.vx;
      body.vy = -body.vy;
    }
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}

void InterleavedPass_BulletDirect(benchmark::State& state) { BulletPass<BulletScene>(state); }
BENCHMARK(InterleavedPass_BulletDirect)->Unit(benchmark::kMillisecond);

void InterleavedPass_BulletSameObjects(benchmark::State& state) { BulletPass<GhostScene>(state); }
BENCHMARK(InterleavedPass_BulletSameObjects)->Unit(benchmark::kMillisecond);

void InterleavedPass_Box2D(benchmark::State& state) {
  b2PolygonShape box;
  box.SetAsBox(kHalf, kHalf);
  struct Body {
    b2Transform place;
    b2Vec2 v;
    int proxy;
  };
  std::vector<Body> bodies;
  b2DynamicTree tree;
  for (const Placement& p : Placements()) {
    Body body{b2Transform(b2Vec2(p.x, p.y), b2Rot(0)), b2Vec2(p.vx, p.vy), 0};
    b2AABB aabb;
    box.ComputeAABB(&aabb, body.place, 0);
    body.proxy = tree.CreateProxy(aabb, reinterpret_cast<void*>(std::uintptr_t(bodies.size())));
    bodies.push_back(body);
  }
  struct Query {
    bool QueryCallback(int proxy) {
      candidates->push_back(proxy);
      return true;
    }
    std::vector<int>* candidates;
  };
  std::vector<int> candidates;
  Query query{&candidates};
  std::size_t touching = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      Body& body = bodies[i];
      b2AABB now, moved;
      box.ComputeAABB(&now, body.place, 0);
      moved = now;
      moved.lowerBound += b2Min(body.v, b2Vec2(0, 0));
      moved.upperBound += b2Max(body.v, b2Vec2(0, 0));
      candidates.clear();
      tree.Query(&query, moved);
      float fraction = 1;
      for (int proxy : candidates) {
        const auto other = std::size_t(reinterpret_cast<std::uintptr_t>(tree.GetUserData(proxy)));
        if (other == i) continue;
        b2ShapeCastInput input;
        input.proxyA.Set(&box, 0);
        input.proxyB.Set(&box, 0);
        input.transformA = body.place;
        input.transformB = bodies[other].place;
        input.translationB.SetZero();
        input.translationB -= body.v;
        b2ShapeCastOutput output;
        if (b2ShapeCast(&output, &input)) fraction = b2Min(fraction, output.lambda);
      }
      if (fraction >= 1) body.place.p += body.v;
      box.ComputeAABB(&now, body.place, 0);
      tree.MoveProxy(body.proxy, now, body.v);
      candidates.clear();
      tree.Query(&query, now);
      for (int proxy : candidates) {
        const auto other = std::size_t(reinterpret_cast<std::uintptr_t>(tree.GetUserData(proxy)));
        if (other != i && b2TestOverlap(&box, 0, &box, 0, body.place, bodies[other].place)) ++touching;
      }
      body.v = -body.v;
    }
  }
  benchmark::DoNotOptimize(touching);
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(InterleavedPass_Box2D)->Unit(benchmark::kMillisecond);

void CacheContactTest_Group(benchmark::State& state) {
  GroupScene scene;
  scene.group->CacheContactTest();  // warm
  Brel::FrameAllocator::Rewind();
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    Brel::FrameAllocator::Rewind();
    scene.group->CacheContactTest();
  }
  CountAllocations(state, before);
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(CacheContactTest_Group)->Unit(benchmark::kMillisecond);

void ContactTest_BulletDirect(benchmark::State& state) {
  BulletScene scene;
  btCollisionWorld& world = *scene.world.CollisionWorld();
  PointsOnOthers contacts;
  contacts.m_collisionFilterMask = 1;
  contacts.points.reserve(64);
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    for (BulletScene::Body& body : scene.bodies) {
      contacts.self = &body.registered;
      contacts.points.clear();
      world.contactTest(&body.probe, contacts);
      benchmark::DoNotOptimize(contacts.points.data());
    }
  }
  CountAllocations(state, before);
  state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(ContactTest_BulletDirect)->Unit(benchmark::kMillisecond);

}  // namespace
