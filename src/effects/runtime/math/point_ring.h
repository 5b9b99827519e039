#pragma once

// A short trail of points kept newest first in a ring (SPIRAL and SPARK): stepping back moves the head,
// so a new point costs one write however long the trail is. The capacity is a power of two, so entries
// wrap by a mask.

#include <cstdint>
#include <memory>

#include "effects/runtime/math/vec3.h"

namespace Ov {

class PointRing {
 public:
  static constexpr unsigned kMaxPoints = 128;

  // Room for `count` points (at least 1, at most kMaxPoints: a longer request gets kMaxPoints), rounded
  // up to a power of two; the points are not cleared.
  explicit PointRing(unsigned count);

  // Entry i counted from the head (0 the newest).
  Vec3& at(unsigned i) { return points[(head + i) & (capacity - 1u)]; }
  const Vec3& at(unsigned i) const { return points[(head + i) & (capacity - 1u)]; }
  // The head moves one back (from 0 to the last slot): what was entry i becomes entry i + 1.
  void stepBack() { head = std::uint8_t((head + capacity - 1u) & (capacity - 1u)); }

  std::unique_ptr<Vec3[]> points;
  std::uint8_t capacity = 1;
  std::uint8_t head = 0;
};

}  // namespace Ov
