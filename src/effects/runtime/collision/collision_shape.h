#pragma once

// Collision shapes of the effects engine: a sphere and a line with a radius (a capsule), each anchored
// to attachments so that it follows what it hangs on. Sparks and particles build a line from their
// previous to their new position and test it against the shapes of their effect group; a test answers
// whether the shapes overlap and, given a hit record, fills it.
//
// Threads: the tests read the shapes, the attachments' parents and, for projected shapes, sCollision
// and the camera registry, and write only the hit record, so jobs run them concurrently; nothing may
// change those during the scheduler's job phase.

#include "effects/runtime/collision/hit_info.h"
#include "effects/runtime/math/attachment.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/vec3.h"

#include <cmath>
#include <cstdint>

namespace Ov {

// v of unit length by one division (zero stays zero): the hit records want several a test.
inline Vec3 UnitOf(const Vec3& v) {
  const float lengthSq = v.lengthSq();
  return lengthSq > 0.0f ? v * (1.0f / std::sqrt(lengthSq)) : v;
}

class cCollisionSphere;
class cCollisionLine;
// Partner shapes of slots 2 and 3 that this engine does not have; every shape answers false to them.
class cCollisionBox;
class cCollisionRect;

class iCollision {
 public:
  static constexpr float kEpsilon = 1e-5f;

  iCollision() = default;
  explicit iCollision(const cAttachment& where) : anchor(where) {}
  virtual ~iCollision() = default;

  virtual bool isSegment() const = 0;
  virtual bool collideBox(const cCollisionBox& box, cHitInfo* hit) const;
  virtual bool collideRect(const cCollisionRect& rect, cHitInfo* hit) const;
  // The hit record may be null: the test then only answers.
  virtual bool collideLine(const cCollisionLine& line, cHitInfo* hit) const = 0;
  virtual bool collideSphere(const cCollisionSphere& sphere, cHitInfo* hit) const = 0;
  // World positions, (0, 0, 0) while disabled; not projected.
  virtual void getPosition(Vec3& out) const = 0;
  virtual void getStart(Vec3& out) const { getPosition(out); }
  virtual void getEnd(Vec3& out) const { getPosition(out); }
  virtual float getRadius() const { return 0.0f; }
  // Queues the shape's outline with the debug primitives (a null colour is opaque white); nothing
  // while disabled.
  virtual void debugDraw(const Color* colour, bool screen, std::uint32_t cameraMask) const = 0;
  // Opaque red while enabled and active, opaque blue otherwise.
  virtual void debugDrawState(std::uint32_t cameraMask) const;
  virtual void setProjected(std::uint8_t value) { projected = value; }

  bool takesPart() const { return enabled != 0 && active != 0; }
  // The test points are the attachments' offsets: nothing to evaluate, nothing to project.
  bool fixedPoints() const { return !projected && !anchor.hasParent(); }

  std::uint8_t enabled = 1;
  std::uint8_t active = 1;
  std::uint8_t projected = 0;
  cAttachment anchor;

 protected:
  // The world position of an attachment point of this shape.
  Vec3 worldPoint(const cAttachment& point) const {
    if (!enabled) return {};
    return point.hasParent() ? point.getPosition() : point.offset;
  }
  // The point a test uses: the world position, mapped onto the collision plane when projected.
  Vec3 testPoint(const cAttachment& point) const {
    const Vec3 world = worldPoint(point);
    return projected ? Project(world) : world;
  }

 private:
  static Vec3 Project(const Vec3& point);
};

class cCollisionSphere : public iCollision {
 public:
  cCollisionSphere(float sphereRadius, const cAttachment& where) : iCollision(where), radius(sphereRadius) {}

  bool isSegment() const override { return false; }
  bool collideLine(const cCollisionLine& line, cHitInfo* hit) const override;
  bool collideSphere(const cCollisionSphere& other, cHitInfo* hit) const override;
  void getPosition(Vec3& out) const override { out = worldPoint(anchor); }
  float getRadius() const override { return radius; }
  void debugDraw(const Color* colour, bool screen, std::uint32_t cameraMask) const override;

  Vec3 centre() const { return testPoint(anchor); }

  float radius;
};

class cCollisionLine : public iCollision {
 public:
  cCollisionLine(float lineRadius, const cAttachment& start, const cAttachment& end)
      : iCollision(start), anchorB(end), radius(lineRadius) {}

  bool isSegment() const override { return true; }
  bool collideLine(const cCollisionLine& other, cHitInfo* hit) const override;
  bool collideSphere(const cCollisionSphere& sphere, cHitInfo* hit) const override;
  void getPosition(Vec3& out) const override { getEnd(out); }
  void getStart(Vec3& out) const override { out = worldPoint(anchor); }
  void getEnd(Vec3& out) const override { out = worldPoint(anchorB); }
  // From start to end plus the radius.
  float getRadius() const override;
  void debugDraw(const Color* colour, bool screen, std::uint32_t cameraMask) const override;

  Vec3 start() const { return testPoint(anchor); }
  Vec3 end() const { return testPoint(anchorB); }
  // As iCollision's, for both ends.
  bool fixedPoints() const { return iCollision::fixedPoints() && !anchorB.hasParent(); }

  cAttachment anchorB;
  float radius;
};

}  // namespace Ov
