#include "effects/runtime/collision/collision_shape.h"

#include "effects/runtime/collision/collision_projection.h"

namespace Ov {

bool iCollision::collideBox(const cCollisionBox&, cHitInfo*) const { return false; }
bool iCollision::collideRect(const cCollisionRect&, cHitInfo*) const { return false; }

void iCollision::debugDrawState(std::uint32_t cameraMask) const {
  static constexpr Color kLive(0xFFFF0000u), kIdle(0xFF0000FFu);
  debugDraw(takesPart() ? &kLive : &kIdle, false, cameraMask);
}

Vec3 iCollision::Project(const Vec3& point) {
  const sCollision* collision = sCollision::Instance();
  return collision != nullptr ? collision->projectPoint(point) : point;
}

}  // namespace Ov
