#pragma once

// Ov::sCollision: the plane onto which shapes marked as projected are mapped before every test, seen
// from the default layer's camera. Plane and switch are fixed after creation, so tests read them from
// scheduler jobs without a lock. One lives while the engine's graphics does, published for Instance().

#include "effects/runtime/core/object.h"
#include "effects/runtime/math/vec3.h"

#include <cstdint>

namespace Ov {

class sCollision : public Singleton {
 public:
  sCollision();
  ~sCollision() override;
  sCollision(const sCollision&) = delete;
  sCollision& operator=(const sCollision&) = delete;

  // The live singleton, or null.
  static sCollision* Instance();

  // Where the line from the default layer's camera eye through `point` meets `plane`. The point itself
  // when `bypass` is set, when no camera has the default layer, or when the line runs parallel to the
  // plane (the all-zero plane always does).
  Vec3 projectPoint(const Vec3& point) const;

  float plane[4] = {};  // a x + b y + c z + d = 0
  std::uint8_t bypass = 0;
};

}  // namespace Ov
