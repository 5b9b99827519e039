#pragma once

// Where an effect sits: a fixed position, or a live matrix the effect follows every frame (an actor's or
// an animation controller's), read each time the attachment is evaluated. Effect tasks read attachments
// in scheduler jobs on several threads; their owners write the followed matrices only between the
// scheduler's phases, so the reads take no lock.

#include <cstdint>

#include "effects/runtime/core/object.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class cAttachment : public Object {
 public:
  // Offsets whose squared length is at most this count as none.
  static constexpr float kMinOffsetSq = 0.00001f;

  cAttachment() = default;
  explicit cAttachment(const Vec3& position) { setOffset(position); }
  cAttachment(const Matrix* parent, const Vec3& localOffset) : parentMatrix(parent) {
    setOffset(localOffset);
  }
  cAttachment(const cAttachment& other) { *this = other; }
  cAttachment& operator=(const cAttachment& other);

  // All fields to zero / null.
  virtual void reset();

  // Without a parent: the translation by `offset`. With one: the parent matrix (parentLocal's matrix
  // first when set), its translation moved to `offset` taken as a point in it when there is an offset.
  Matrix getMatrix() const;
  // The translation of getMatrix(); `offset` itself without a parent.
  Vec3 getPosition() const;
  // The parent matrix (or product) without its translation; the identity without a parent.
  Matrix getRotationMatrix() const;

  void setOffset(const Vec3& value) {
    offset = value;
    hasOffset = value.lengthSq() > kMinOffsetSq ? 1 : 0;
  }
  bool hasParent() const { return parentMatrix != nullptr || parentLocal != nullptr; }

  const Matrix* parentMatrix = nullptr;
  // A second parent applied before parentMatrix. Kept for the engine's attachments; nothing sets it.
  const Matrix* parentLocal = nullptr;
  Vec3 offset;
  std::uint8_t hasOffset = 0;

 private:
  Matrix parentProduct() const;
};

// An attachment with Euler angles in degrees for the effect's own turn.
class cAttachmentRot : public cAttachment {
 public:
  using cAttachment::cAttachment;
  cAttachmentRot(const cAttachmentRot& other) : cAttachment(other), rotation(other.rotation) {}
  cAttachmentRot& operator=(const cAttachmentRot& other) {
    cAttachment::operator=(other);
    rotation = other.rotation;
    return *this;
  }

  void reset() override {
    cAttachment::reset();
    rotation = {};
  }

  Vec3 rotation;
};

}  // namespace Ov
