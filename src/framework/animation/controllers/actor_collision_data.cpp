#include "framework/animation/controllers/actor_collision_data.h"

#include <new>

#include "framework/animation/controllers/animation_controller_base.h"
#include "framework/animation/sets/take_data.h"
#include "render/device/pooled_object.h"

namespace Torvan {

namespace {

constexpr float kShapeMargin = 0.1f;

btMatrix3x3 BasisOf(const Brel::MATRIX& m) {
  return btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                     m.m[2][2]);
}

btTransform TransformOf(const Brel::MATRIX& m) {
  return btTransform(BasisOf(m), btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

void SetBasis(Brel::MATRIX& m, const btMatrix3x3& basis) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) m.m[row][column] = basis[row][column];
    m.m[row][3] = 0;
  }
}

void SetOrigin(Brel::MATRIX& m, const Brel::VECTOR3& position) {
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1;
}

using ShapeList = std::vector<std::shared_ptr<ActorCollisionData>>;

// Records [begin, end) of the key frame, clamped so that a broken group end reads as an empty group.
struct ShapeGroup {
  const KeyFrameShape* first = nullptr;
  std::size_t count = 0;
};

ShapeGroup GroupOf(const Animation2DKeyFrameData* frame, int group) {
  if (!frame || !frame->shapes) return {};
  const std::uint8_t* ends = frame->shapeGroupEnds;
  const std::size_t begin = group == 0 ? 0 : std::min(ends[group - 1], ends[2]);
  const std::size_t end = std::min(ends[group], ends[2]);
  if (end <= begin) return {};
  return {frame->shapes + begin, end - begin};
}

void Resize(ShapeList& list, std::size_t count, Actor2D* owner, const Brel::MATRIX* transform) {
  const std::size_t old = list.size();
  list.resize(count);
  for (std::size_t i = old; i < count; ++i)
    list[i] = ActorCollisionData::Make(owner, std::uint16_t(i), transform);
}

void BuildGroup(ShapeList& list, const ShapeGroup& group, const Brel::VECTOR3& scale, bool place) {
  const std::size_t count = std::min(list.size(), group.count);
  for (std::size_t i = 0; i < count; ++i) {
    list[i]->Build(group.first[i], scale);
    if (place) list[i]->UpdateWorldTransform();
  }
}

void PlaceAll(const ShapeList& list) {
  for (const auto& data : list) data->UpdateWorldTransform();
}

}  // namespace

// ---- ActorCollisionData ----

std::shared_ptr<ActorCollisionData> ActorCollisionData::Make(Actor2D* owner, std::uint16_t index,
                                                             const Brel::MATRIX* transform) {
  std::shared_ptr<ActorCollisionData> data = Brel::MakePooled<ActorCollisionData>();
  data->owner = owner;
  data->index = index;
  data->transform = transform;
  return data;
}

ActorCollisionData::ActorCollisionData() : object(new (objectStorage_) btPairCachingGhostObject()) {
  object->setUserPointer(this);
}

ActorCollisionData::~ActorCollisionData() {
  DestroyShape();
  object->~btPairCachingGhostObject();
}

void ActorCollisionData::DestroyShape() {
  if (shape_) shape_->~btConvexInternalShape();
  shape_ = nullptr;
}

void ActorCollisionData::Build(const KeyFrameShape& record, const Brel::VECTOR3& scale) {
  const ShapeKind kind = record.kind != 0 ? ShapeKind::kSphere : ShapeKind::kBox;
  if (shapeKind_ != ShapeKind::kNone && shapeKind_ != kind) shapeKindChanged = true;
  DestroyShape();
  if (kind == ShapeKind::kSphere)
    shape_ = new (shapeStorage_) btSphereShape(1);
  else
    shape_ = new (shapeStorage_) btBox2dShape(btVector3(1, 1, 1));
  shapeKind_ = kind;
  shape_->setMargin(kShapeMargin);
  object->setCollisionShape(shape_);
  // The record's centre has no z.
  localTransform_.setBasis(btMatrix3x3(record.cos, record.sin, 0, -record.sin, record.cos, 0, 0, 0, 1));
  localTransform_.setOrigin(btVector3(record.x * scale.x, record.y * scale.y, 0));
  shape_->setLocalScaling(
      btVector3(record.extentA * scale.x, record.extentB * scale.y, record.radius * scale.z));
}

void ActorCollisionData::UpdateWorldTransform() {
  if (transform) object->setWorldTransform(TransformOf(*transform) * localTransform_);
}

bool ActorCollisionData::IsIn(const btCollisionWorld& world) const {
  const int at = object->getWorldArrayIndex();
  return at >= 0 && at < world.getNumCollisionObjects() && world.getCollisionObjectArray()[at] == object;
}

// ---- KeyFrameCollision ----

void KeyFrameCollision::Rebuild(AnimationControllerBase& controller, const Animation2DKeyFrameData* frame) {
  if (!frame) return;
  // Group 1, group 3, group 2: the lists in field order.
  const struct {
    ShapeList& list;
    int group;
    const Brel::MATRIX* transform;
  } groups[] = {{controller.boundShapes, 0, &plain_},
                {controller.contactShapes, 2, &rotated_},
                {controller.worldShapes, 1, &rotated_}};
  // Empty lists stay empty for a key frame without shapes: many key frames have none, and the lists
  // lie on lines nothing else of a key-frame change reads.
  if (controller.shapesHeld || (frame->shapes && frame->ShapeCount() > 0)) {
    bool held = false;
    for (const auto& g : groups) {
      const ShapeGroup records = GroupOf(frame, g.group);
      Resize(g.list, records.count, controller.owner, g.transform);
      BuildGroup(g.list, records, scale_, /*place=*/false);
      held = held || !g.list.empty();
    }
    controller.shapesHeld = held;
  }
  // A copy: the callback may replace itself.
  if (controller.keyFrameCallback) controller.keyFrameCallback.Copy()();
}

void KeyFrameCollision::SetTransform(const Brel::VECTOR3* position, const Brel::MATRIX* matrix) {
  if (!position || !matrix) return;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) plain_.m[row][column] = matrix->m[row][column];
  SetOrigin(plain_, *position);
  SetOrigin(rotated_, *position);
  Turn();
}

void KeyFrameCollision::SetScaling(AnimationControllerBase& controller, const Animation2DKeyFrameData* frame,
                                   float x, float y, float z) {
  scale_ = {x, y, z};
  BuildGroup(controller.contactShapes, GroupOf(frame, 2), scale_, /*place=*/true);
  BuildGroup(controller.worldShapes, GroupOf(frame, 1), scale_, /*place=*/true);
}

void KeyFrameCollision::SetRotation(AnimationControllerBase& controller, float x, float y, float z) {
  rotation_.setEulerZYX(x, y, z);
  Turn();
  PlaceAll(controller.contactShapes);
  PlaceAll(controller.worldShapes);
}

void KeyFrameCollision::Turn() { SetBasis(rotated_, BasisOf(plain_) * rotation_); }

}  // namespace Torvan
