#pragma once

// The trail of one moving point that ZANBBD draws and each line of ZANPLU keeps: its points (0 the
// head, higher indices older), the last three head positions, the slide that moves older points back
// each frame, and the insertion of new points along a quadratic B-spline through the head positions.

#include <cstdint>
#include <vector>

#include "effects/runtime/math/vec3.h"

namespace Ov {

class cPointTrail {
 public:
  // `count` points, all at the origin, and a cleared history.
  void resize(std::uint32_t count);
  // One frame's slide: the flow step (points move `flow` x delta along the trail), then `subdivisions`
  // shifts by one point (to the midpoint of two when the flow is in use), each shifted point moved by
  // `forceShare` when `force` is set.
  void slide(std::uint8_t subdivisions, float flow, float delta, const Vec3& forceShare, bool force);
  // The history moves one back and `next` becomes the head.
  void follow(const Vec3& next);
  // Point 0 becomes the head and points 1 to `subdivisions` fill the span to the previous head along the
  // spline; points 2 on take `forceShare` when `force` is set. Answers how far point 0 moved.
  Vec3 insert(std::uint8_t subdivisions, const Vec3& forceShare, bool force);
  // Every point and the history to the head: the trail starts again from one point.
  void collapse();

  std::vector<Vec3> points;
  Vec3 head;
  Vec3 previousHead;
  Vec3 olderHead;
};

// How many whole frames end between the ages `age - delta` and `age`.
std::uint32_t WholeFramesPassed(float age, float delta);

}  // namespace Ov
