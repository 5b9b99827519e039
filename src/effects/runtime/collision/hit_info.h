#pragma once

// What a collision test reports on request: contact point, normal and depth of the overlap.

#include <cstdint>

#include "effects/runtime/math/vec3.h"

namespace Ov {

struct cHitInfo {
  // The points coincided: no direction existed, and the normal is (0, 1, 0).
  static constexpr std::uint32_t kNormalUndetermined = 0x1;
  // Sphere-line: the sphere lay before the line's start, so the contact was sought from the end back.
  static constexpr std::uint32_t kFromEnd = 0x2;

  void clear() { *this = {}; }

  std::uint32_t flags = 0;
  Vec3 point;
  Vec3 normal;
  float depth = 0.0f;
};

}  // namespace Ov
