#pragma once

// The collision shapes of a 2D controller's current key frame, as Bullet ghost objects.
//
// Torvan::ActorCollisionData is one live shape: a btPairCachingGhostObject and its btBox2dShape or
// btSphereShape, built in place inside the object's own pooled block, so a key-frame change that keeps a
// group's size rebuilds shapes without allocating. The controller's three lists and the owning actor's
// registered list share the objects; a registered object lives until the actor takes it out of its
// world, so it must never be destroyed while a world still holds it.
//
// Torvan::KeyFrameCollision is the collision transform block of a 2D controller and the operations that
// rebuild, place, scale and turn its shape groups. The controller keeps one, forwards its collision
// slots to it with its current key frame, and never moves it: every object points to one of its two
// transforms. Game thread only.

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBox2dShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <LinearMath/btTransform.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "host/math/matrix.h"
#include "host/math/vector.h"

namespace Torvan {

class Actor2D;
class AnimationControllerBase;
struct Animation2DKeyFrameData;
struct KeyFrameShape;

struct ActorCollisionData {
  // Shapes made from key frames; other kinds belong to the actor library.
  static constexpr std::uint16_t kKeyFrameShape = 2;

  // A pooled object with its ghost object and no shape yet.
  static std::shared_ptr<ActorCollisionData> Make(Actor2D* owner, std::uint16_t index,
                                                  const Brel::MATRIX* transform);

  ActorCollisionData();
  ActorCollisionData(const ActorCollisionData&) = delete;
  ActorCollisionData& operator=(const ActorCollisionData&) = delete;
  ~ActorCollisionData();

  // A fresh shape of the record's kind (unit size, margin 0.1) made the object's shape, then placed
  // and sized with `scale`. A fresh shape each time: a Bullet box scaled once by 0 stays NaN for good.
  void Build(const KeyFrameShape& record, const Brel::VECTOR3& scale);
  // World transform = collision transform x local transform; Bullet counts the update revision.
  void UpdateWorldTransform();
  // In `world`'s object array.
  bool IsIn(const btCollisionWorld& world) const;

  btConvexInternalShape* Shape() const { return shape_; }
  const btTransform& LocalTransform() const { return localTransform_; }

  Actor2D* owner = nullptr;
  std::uint16_t index = 0;
  std::uint16_t kind = kKeyFrameShape;
  // The controller's plain (group 1) or rotated (groups 2 and 3) collision transform; read only by the
  // controller that made the object.
  const Brel::MATRIX* transform = nullptr;
  btPairCachingGhostObject* object = nullptr;
  // Set when a rebuild switched the shape between box and sphere: the pairs a world cached for the
  // object were made for the other kind. Whoever registers the object cleans them and clears the flag.
  bool shapeKindChanged = false;

 private:
  enum class ShapeKind : std::uint8_t { kNone, kBox, kSphere };
  static constexpr std::size_t kShapeSize = std::max(sizeof(btBox2dShape), sizeof(btSphereShape));

  void DestroyShape();

  alignas(16) unsigned char objectStorage_[sizeof(btPairCachingGhostObject)];
  btTransform localTransform_;
  alignas(16) unsigned char shapeStorage_[kShapeSize];
  btConvexInternalShape* shape_ = nullptr;
  ShapeKind shapeKind_ = ShapeKind::kNone;
};

// The 2D controller's collision transform block. A 4 by 4 transform is read as a Bullet transform:
// rows 0 to 2 (three floats each) the basis rows, row 3 the origin.
class alignas(16) KeyFrameCollision {
 public:
  KeyFrameCollision() = default;
  KeyFrameCollision(const KeyFrameCollision&) = delete;
  KeyFrameCollision& operator=(const KeyFrameCollision&) = delete;

  // Shape groups 1, 3 and 2 of `frame` into the controller's lists, reusing the objects the lists
  // already hold, then the controller's key-frame callback. Nothing without a key frame. World
  // transforms wait for the next UpdateCollisionTransforms.
  void Rebuild(AnimationControllerBase& controller, const Animation2DKeyFrameData* frame);
  // Plain transform: the matrix's rows 0 to 2 and the position; rotated transform: the matrix's 3 by 3
  // part x R and the position. World transforms are not recomputed. Null arguments change nothing.
  void SetTransform(const Brel::VECTOR3* position, const Brel::MATRIX* matrix);
  // The new scale for groups 3 and 2 at once (their shapes rebuilt from `frame`, the current key frame,
  // and placed); group 1 keeps the old scale until the next Rebuild.
  void SetScaling(AnimationControllerBase& controller, const Animation2DKeyFrameData* frame, float x, float y,
                  float z);
  // R from Euler angles in radians, Bullet's setEulerZYX(x, y, z); the rotated transform follows and
  // groups 3 and 2 are placed again. Group 1 does not move.
  void SetRotation(AnimationControllerBase& controller, float x, float y, float z);

  const Brel::MATRIX& Plain() const { return plain_; }
  const Brel::MATRIX& Rotated() const { return rotated_; }
  const btMatrix3x3& Rotation() const { return rotation_; }
  const Brel::VECTOR3& Scale() const { return scale_; }

 private:
  void Turn();

  Brel::MATRIX plain_ = Brel::MatrixIdentity();
  Brel::MATRIX rotated_ = Brel::MatrixIdentity();
  btMatrix3x3 rotation_ = btMatrix3x3::getIdentity();
  Brel::VECTOR3 scale_{1, 1, 1};
};

}  // namespace Torvan
