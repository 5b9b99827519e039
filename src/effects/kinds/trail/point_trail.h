#pragma once

// The trail of one moving point that ZANBBD draws and each line of ZANPLU keeps: its points (0 the
// head, higher indices older), the last three head positions, the slide that moves older points back
// each frame, and the insertion of new points along a quadratic B-spline through the head positions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/kinds/trail/point_lanes.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

// The points of a trail, 0 the head: a window into storage four times their number. Moving every point
// back a few places moves the window's start instead of the points, so a frame's slide costs the few new
// points rather than the whole trail; only when the window reaches the front of the storage do the
// points go back to its end.
class cTrailPoints {
 public:
  void assign(std::uint32_t count, const Vec3& value);
  std::size_t size() const { return count_; }
  Vec3& operator[](std::size_t k) { return storage_[start_ + k]; }
  const Vec3& operator[](std::size_t k) const { return storage_[start_ + k]; }
  Vec3* begin() { return storage_.data() + start_; }
  Vec3* end() { return begin() + count_; }
  const Vec3* begin() const { return storage_.data() + start_; }
  const Vec3* end() const { return begin() + count_; }
  // Point k takes point k - places for every k from `places` on (0 < places < size); the points before
  // `places` are left for the caller to write.
  void shiftBack(std::uint32_t places) {
    if (start_ >= places) {
      start_ -= places;
      return;
    }
    wrapBack(places);
  }

 private:
  // shiftBack when the window is at the front of the storage.
  void wrapBack(std::uint32_t places);

  std::vector<Vec3> storage_;
  std::uint32_t start_ = 0;
  std::uint32_t count_ = 0;
};

class cPointTrail {
 public:
  // A flow below this (either way) moves nothing.
  static constexpr float kFlowless = 0.00001f;
  // `count` points, all at the origin, and a cleared history.
  void resize(std::uint32_t count);
  // One frame's slide: the flow step (points move `flow` x delta along the trail), then `subdivisions`
  // shifts by one point (to the midpoint of two when the flow is in use), each shifted point moved by
  // `forceShare` when `force` is set.
  void slide(std::uint8_t subdivisions, float flow, float delta, const Vec3& forceShare, bool force);
  // The history moves one back and `next` becomes the head.
  void follow(const Vec3& next) {
    olderHead = previousHead;
    previousHead = head;
    head = next;
  }
  // Point 0 becomes the head and points 1 to `subdivisions` fill the span to the previous head along the
  // spline; points 2 on take `forceShare` when `force` is set. Answers how far point 0 moved.
  Vec3 insert(std::uint8_t subdivisions, const Vec3& forceShare, bool force);
  // follow(next), then insert.
  Vec3 followAndInsert(const Vec3& next, std::uint8_t subdivisions, const Vec3& forceShare, bool force);
  // `slides` times slide, then followAndInsert(*next), or insert where `next` is null: the same points,
  // without writing the front points the insert writes again. Answers how far point 0 moved.
  Vec3 slideAndInsert(std::uint32_t slides, const Vec3* next, std::uint8_t subdivisions, float flow,
                      float delta, const Vec3& forceShare, bool force);
  // Every point and the history to the head: the trail starts again from one point.
  void collapse();

  cTrailPoints points;

 private:
  // The spline's weights of the previous head, the head and the older head at each inserted point,
  // for `subdivisions` of them (worked out as insert did for each point, so they are the same floats),
  // each in every lane. They depend on the count alone: every trail of a count shares one table.
  struct cSplineWeights {
    __m128 previous, head, older;
  };
  static const cSplineWeights* SplineWeights(std::uint8_t subdivisions);
  // slide, but where the points move back (no flow, more points than shifts) the points before
  // `subdivisions` + 1 are left for an insert to write. Answers point 0 as slide leaves it.
  Vec3 slideBeforeInsert(std::uint8_t subdivisions, float flow, float delta, const Vec3& forceShare,
                         bool force);
  // insert from head positions held apart from the members (read back right after follow wrote them,
  // the members stalled each update on store forwarding), with `before` point 0 as it was.
  Vec3 insertFrom(Vec3 before, Vec3 now, Vec3 previous, Vec3 older, std::uint8_t subdivisions, Vec3 share,
                  bool force);

  // Ahead of the head positions: the members a frame touches stay within 80 bytes.
  const cSplineWeights* weights_ = nullptr;
  std::uint8_t weightsFor_ = 0;

 public:
  Vec3 head;
  Vec3 previousHead;
  Vec3 olderHead;
};

inline Vec3 cPointTrail::insert(std::uint8_t subdivisions, const Vec3& forceShare, bool force) {
  return insertFrom(points[0], head, previousHead, olderHead, subdivisions, forceShare, force);
}

inline Vec3 cPointTrail::followAndInsert(const Vec3& next, std::uint8_t subdivisions, const Vec3& forceShare,
                                         bool force) {
  const Vec3 previous = head, older = previousHead;
  follow(next);
  return insertFrom(points[0], next, previous, older, subdivisions, forceShare, force);
}

inline Vec3 cPointTrail::insertFrom(Vec3 before, Vec3 now, Vec3 previous, Vec3 older,
                                    std::uint8_t subdivisions, Vec3 share, bool force) {
  points[0] = now;
  if (subdivisions == 1) {
    if (points.size() > 1) points[1] = previous;
  } else {
    if (weightsFor_ != subdivisions) {
      weights_ = SplineWeights(subdivisions);
      weightsFor_ = subdivisions;
    }
    const cSplineWeights* weights = weights_;
    const unsigned filled = unsigned(std::min<std::size_t>(subdivisions, points.size() - 1));
    Vec3* out = points.begin() + 1;
    // In lanes, as the Vec3 operators add them. Each point but the last goes out 16 bytes wide, its
    // fourth lane under the next point's x, written next.
    const __m128 p = LoadPoint(previous), h = LoadPoint(now), o = LoadPoint(older), s = LoadPoint(share);
    auto at = [&](unsigned j) {
      const cSplineWeights& w = weights[j];
      const __m128 v = _mm_add_ps(_mm_mul_ps(p, w.previous), _mm_mul_ps(h, w.head));
      return _mm_add_ps(v, _mm_mul_ps(o, w.older));
    };
    if (filled > 0) {
      const unsigned last = filled - 1;
      if (!force) {
        for (unsigned j = 0; j < last; ++j) _mm_storeu_ps(&out[j].x, at(j));
        StorePoint(out[last], at(last));
      } else {
        for (unsigned j = 0; j < last; ++j) _mm_storeu_ps(&out[j].x, j >= 1 ? _mm_add_ps(at(j), s) : at(j));
        StorePoint(out[last], last >= 1 ? _mm_add_ps(at(last), s) : at(last));
      }
    }
  }
  return now - before;
}

inline Vec3 cPointTrail::slideAndInsert(std::uint32_t slides, const Vec3* next, std::uint8_t subdivisions,
                                        float flow, float delta, const Vec3& forceShare, bool force) {
  Vec3 before;
  if (slides == 1 && !force && std::fabs(flow) < kFlowless && points.size() > subdivisions + 1u) {
    // The usual frame: one shift, without flow or force.
    before = points[0];
    points.shiftBack(subdivisions);
  } else if (slides == 0) {
    before = points[0];
  } else {
    for (; slides > 1; --slides) slide(subdivisions, flow, delta, forceShare, force);
    before = slideBeforeInsert(subdivisions, flow, delta, forceShare, force);
  }
  if (!next) return insertFrom(before, head, previousHead, olderHead, subdivisions, forceShare, force);
  const Vec3 now = *next, previous = head, older = previousHead;
  follow(now);
  return insertFrom(before, now, previous, older, subdivisions, forceShare, force);
}

// How many whole frames end between the ages `age - delta` and `age`.
inline std::uint32_t WholeFramesPassed(float age, float delta) {
  const auto now = std::uint32_t(std::max(age, 0.0f));
  const auto before = std::uint32_t(std::max(age - delta, 0.0f));
  return now - before;
}

}  // namespace Ov
