// Key-frame collision shapes:
// - KeyFrameShapes/N: N controllers, each changing key frame (two key frames taking turns, 3 shapes a
//   group, boxes and spheres, one slot a group switching kind) through KeyFrameCollision::Rebuild, which
//   reuses the objects, then UpdateCollisionTransforms. Counted per shape.
// - KeyFrameShapesFresh/N: the same shapes built afresh with Bullet directly on every change (a new
//   btPairCachingGhostObject and shape each, sized, placed; the previous ones deleted): the cost the
//   reuse saves.

#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_3d.h"
#include "framework/animation/sets/take_data.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kShapesPerGroup = 3, kShapes = 3 * kShapesPerGroup;

// A key frame of three groups of three shapes; `phase` turns them and swaps the kinds of the middle
// slot of each group.
struct KeyFrame {
  std::array<Torvan::KeyFrameShape, kShapes> shapes;
  Torvan::Animation2DKeyFrameData data;

  explicit KeyFrame(int phase) {
    for (std::size_t i = 0; i < kShapes; ++i) {
      const float turn = float(i + phase) * 0.2f;
      const bool sphere = (i % kShapesPerGroup == 1) != (phase == 1);
      shapes[i] = {.kind = std::uint8_t(sphere ? 1 : 0),
                   .extentA = 4.0f + float(i),
                   .extentB = 6.0f,
                   .radius = sphere ? 4.0f + float(i) : 1.0f,
                   .cos = std::cos(turn),
                   .sin = std::sin(turn),
                   .x = float(i) - 4.0f,
                   .y = float(phase) * 3.0f - 8.0f};
    }
    data.shapes = shapes.data();
    data.shapeGroupEnds[0] = kShapesPerGroup;
    data.shapeGroupEnds[1] = 2 * kShapesPerGroup;
    data.shapeGroupEnds[2] = kShapes;
  }
};

const KeyFrame& Frame(std::size_t phase) {
  static const KeyFrame frames[2] = {KeyFrame(0), KeyFrame(1)};
  return frames[phase % 2];
}

Brel::VECTOR3 PlaceOf(std::size_t i) { return {float(i % 40) * 30.0f, float(i / 40) * 30.0f, 0}; }

// Any controller holds the shape lists; the 2D controller forwards its collision slots to its
// KeyFrameCollision just so.
struct ShapeOwner {
  Torvan::AnimationController3D controller;
  Torvan::KeyFrameCollision collision;
};

void KeyFrameShapes(benchmark::State& state) {
  const auto count = std::size_t(state.range(0));
  std::vector<std::unique_ptr<ShapeOwner>> owners(count);
  const Brel::MATRIX facing = Brel::MatrixIdentity();
  for (std::size_t i = 0; i < count; ++i) {
    owners[i] = std::make_unique<ShapeOwner>();
    const Brel::VECTOR3 place = PlaceOf(i);
    owners[i]->collision.SetTransform(&place, &facing);
    owners[i]->collision.SetScaling(owners[i]->controller, nullptr, 1.5f, 1.5f, 1.0f);
    owners[i]->collision.Rebuild(owners[i]->controller, &Frame(0).data);
  }
  std::size_t phase = 0;
  for (auto _ : state) {
    const Torvan::Animation2DKeyFrameData& frame = Frame(++phase).data;
    for (const auto& owner : owners) {
      owner->collision.Rebuild(owner->controller, &frame);
      owner->controller.UpdateCollisionTransforms();
    }
    benchmark::DoNotOptimize(owners.front()->controller.worldShapes.front()->object->getWorldTransform());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(count * kShapes));
}
BENCHMARK(KeyFrameShapes)->Arg(1000);

// One shape made the plain Bullet way.
struct FreshShape {
  std::unique_ptr<btPairCachingGhostObject> object;
  std::unique_ptr<btConvexInternalShape> shape;
};

void BuildFresh(FreshShape& made, const Torvan::KeyFrameShape& record, const btTransform& place,
                const btVector3& scale) {
  made.object.reset();  // the object lets go of its shape first
  made.shape.reset(record.kind != 0 ? static_cast<btConvexInternalShape*>(new btSphereShape(1))
                                    : new btBox2dShape(btVector3(1, 1, 1)));
  made.object.reset(new btPairCachingGhostObject());
  made.shape->setMargin(0.1f);
  made.object->setCollisionShape(made.shape.get());
  made.object->setUserPointer(&made);
  btTransform local(btMatrix3x3(record.cos, record.sin, 0, -record.sin, record.cos, 0, 0, 0, 1),
                    btVector3(record.x * scale.x(), record.y * scale.y(), 0));
  made.shape->setLocalScaling(btVector3(record.extentA, record.extentB, record.radius) * scale);
  made.object->setWorldTransform(place * local);
}

void KeyFrameShapesFresh(benchmark::State& state) {
  const auto count = std::size_t(state.range(0));
  std::vector<std::array<FreshShape, kShapes>> made(count);
  std::vector<btTransform> places(count);
  const btVector3 scale(1.5f, 1.5f, 1.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const Brel::VECTOR3 place = PlaceOf(i);
    places[i] = btTransform(btMatrix3x3::getIdentity(), btVector3(place.x, place.y, place.z));
    for (std::size_t s = 0; s < kShapes; ++s) BuildFresh(made[i][s], Frame(0).shapes[s], places[i], scale);
  }
  std::size_t phase = 0;
  for (auto _ : state) {
    const KeyFrame& frame = Frame(++phase);
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t s = 0; s < kShapes; ++s) BuildFresh(made[i][s], frame.shapes[s], places[i], scale);
    benchmark::DoNotOptimize(made.front().front().object->getWorldTransform());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(count * kShapes));
}
BENCHMARK(KeyFrameShapesFresh)->Arg(1000);

}  // namespace
