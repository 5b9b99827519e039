// The collision world and actor moves, each beside what it is measured against:
// - RayTestEx_World2D: World2D::RayTest with hit point and normal over 1,000 boxes spread over a
//   1280 x 720 field; RayTest_BulletDirect: Bullet's rayTest with the same callback settings on the same
//   world; RayCast_Box2D: b2World::RayCast for the closest hit over the same boxes as static bodies.
//   One ray an iteration, taken in turn from 1,024 random rays across the field.
// - MoveByIfMoving_Actors: MoveByIfMoving of 1,000 actors (no collision mask, half of them turned),
//   each with its own controller; MatricesByHand_Actors: the same world matrices built with the
//   Brel::Matrix* functions and handed to the same controllers. One iteration moves all 1,000.

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/world/world_2d.h"
#include "framework/animation/controllers/animation_controller_base.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <btBulletCollisionCommon.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBoxes = 1000;
constexpr int kRays = 1024;
constexpr float kHalf = 8;

struct Field {
  Field() {
    world.Init(0, 0, 0, 1280, 720, 0);
    std::mt19937 random(45);
    std::uniform_real_distribution<float> x(0, 1280), y(0, 720);
    b2BodyDef def;
    b2PolygonShape box;
    box.SetAsBox(kHalf, kHalf);
    for (int i = 0; i < kBoxes; ++i) {
      const float bx = x(random), by = y(random);
      btCollisionObject& object = objects.emplace_back();
      object.setCollisionShape(&shape);
      btTransform place;
      place.setIdentity();
      place.setOrigin(btVector3(bx, by, 0));
      object.setWorldTransform(place);
      world.Add(registration, &object, 1);
      def.position.Set(bx, by);
      box2d.CreateBody(&def)->CreateFixture(&box, 0);
    }
    world.Update();
    for (int i = 0; i < kRays; ++i) rays.push_back({{x(random), y(random), 0}, {x(random), y(random), 0}});
  }

  btBoxShape shape{btVector3(kHalf, kHalf, kHalf)};
  std::deque<btCollisionObject> objects;
  Torvan::WorldRegistration registration;
  Torvan::World2D world;
  b2World box2d{b2Vec2(0, 0)};
  std::vector<std::pair<Brel::VECTOR3, Brel::VECTOR3>> rays;
};

Field& TheField() {
  static Field field;
  return field;
}

void RayTestEx_World2D(benchmark::State& state) {
  Field& field = TheField();
  Brel::VECTOR3 point, normal;
  std::size_t ray = 0, hits = 0;
  for (auto _ : state) {
    const auto& [from, to] = field.rays[ray++ & (kRays - 1)];
    hits += field.world.RayTest(from, to, -1, &point, &normal) < 1.0f;
    benchmark::DoNotOptimize(point);
  }
  state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(RayTestEx_World2D);

void RayTest_BulletDirect(benchmark::State& state) {
  Field& field = TheField();
  btCollisionWorld* world = field.world.CollisionWorld();
  Brel::VECTOR3 point, normal;
  std::size_t ray = 0, hits = 0;
  for (auto _ : state) {
    const auto& [from, to] = field.rays[ray++ & (kRays - 1)];
    const btVector3 start(from.x, from.y, from.z), end(to.x, to.y, to.z);
    btCollisionWorld::ClosestRayResultCallback callback(start, end);
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = 0xFFFF;
    callback.m_flags = 0;
    world->rayTest(start, end, callback);
    if (callback.hasHit()) {
      ++hits;
      point = {callback.m_hitPointWorld.x(), callback.m_hitPointWorld.y(), callback.m_hitPointWorld.z()};
      normal = {callback.m_hitNormalWorld.x(), callback.m_hitNormalWorld.y(), callback.m_hitNormalWorld.z()};
    }
    benchmark::DoNotOptimize(point);
  }
  state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(RayTest_BulletDirect);

// The closest hit: each report clips the ray to its fraction.
struct ClosestHit : b2RayCastCallback {
  float ReportFixture(b2Fixture*, const b2Vec2& hitPoint, const b2Vec2& hitNormal, float fraction) override {
    point = hitPoint;
    normal = hitNormal;
    closest = fraction;
    return fraction;
  }
  b2Vec2 point, normal;
  float closest = 1;
};

void RayCast_Box2D(benchmark::State& state) {
  Field& field = TheField();
  std::size_t ray = 0, hits = 0;
  for (auto _ : state) {
    const auto& [from, to] = field.rays[ray++ & (kRays - 1)];
    ClosestHit callback;
    if (from.x != to.x || from.y != to.y)
      field.box2d.RayCast(&callback, b2Vec2(from.x, from.y), b2Vec2(to.x, to.y));
    hits += callback.closest < 1.0f;
    benchmark::DoNotOptimize(callback.point);
  }
  state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(RayCast_Box2D);

// Keeps the world matrix it is handed, as every controller does.
class PlainController : public Torvan::AnimationControllerBase {
 public:
  void UpdateCollisionShapes() override {}
  std::int32_t GetTakeVariable(std::int32_t) override { return 0; }
  std::uint32_t GetFrameFlag(std::int32_t) override { return 0; }
  std::int32_t GetFrameVariable(std::int32_t) override { return 0; }
  std::int32_t GetFramePointX(std::int32_t) override { return 0; }
  std::int32_t GetFramePointY(std::int32_t) override { return 0; }
  void GetFramePoint(std::int32_t, float* x, float* y) override { *x = *y = 0; }
  void Update() override {}
  void Render() override {}
};

std::vector<std::shared_ptr<Torvan::Actor2D>> MakeActors() {
  std::vector<std::shared_ptr<Torvan::Actor2D>> actors;
  std::mt19937 random(46);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int i = 0; i < kBoxes; ++i) {
    auto actor = std::make_shared<Torvan::Actor2D>();
    actor->anime = std::make_shared<PlainController>();
    actor->x = 640 + 600 * unit(random);
    actor->y = 360 + 300 * unit(random);
    actor->vx = unit(random);
    actor->vy = unit(random);
    actor->ox = 16, actor->oy = 32;
    actor->sx = actor->sy = 1.5f;
    actor->direction = i % 3 == 0 ? -1.0f : 1.0f;
    if (i % 2 == 0) actor->rz = unit(random);
    actors.push_back(std::move(actor));
  }
  return actors;
}

void MoveByIfMoving_Actors(benchmark::State& state) {
  auto actors = MakeActors();
  float sign = 1;
  for (auto _ : state) {
    for (const auto& actor : actors) actor->MoveByIfMoving(sign * actor->vx, sign * actor->vy);
    sign = -sign;
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(MoveByIfMoving_Actors);

void MatricesByHand_Actors(benchmark::State& state) {
  auto actors = MakeActors();
  float sign = 1;
  for (auto _ : state) {
    for (const auto& actor : actors) {
      Torvan::Actor2D& a = *actor;
      a.x += sign * a.vx;
      a.y += sign * a.vy;
      const float d = a.direction;
      const Brel::MATRIX world = Brel::MatrixMultiply(
          Brel::MatrixMultiply(Brel::MatrixMultiply(Brel::MatrixScaling(a.sx * d, a.sy, a.sz * d),
                                                    Brel::MatrixTranslation(-a.ox, -a.oy, 0)),
                               Brel::MatrixRotationRollPitchYaw(a.rx, a.ry, a.rz * d)),
          Brel::MatrixTranslation(a.x + a.ox, a.y + a.oy, a.z));
      a.anime->SetWorldTransform(&world);
    }
    sign = -sign;
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(MatricesByHand_Actors);

}  // namespace
