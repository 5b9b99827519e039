#include "effects/kinds/trail/point_trail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace Ov {

namespace {
constexpr float kTiny = 0.00001f;
}

void cTrailPoints::assign(std::uint32_t count, const Vec3& value) {
  // Room for three trails' lengths in front of the window: the points move to the back once every
  // 3 x count / shift frames, and that move reads and writes the lines of a whole trail.
  storage_.assign(4 * std::size_t(count), value);
  count_ = count;
  start_ = 3 * count;
}

void cTrailPoints::wrapBack(std::uint32_t places) {
  // The window is at the front: the points that stay go to the end of the storage, where the window
  // has a trail's length to move again.
  const std::uint32_t back = std::uint32_t(storage_.size()) - count_;
  std::memmove(&storage_[back + places], &storage_[start_], (count_ - places) * sizeof(Vec3));
  start_ = back;
}

void cPointTrail::resize(std::uint32_t count) {
  points.assign(count, Vec3());
  head = previousHead = olderHead = Vec3();
}

void cPointTrail::slide(std::uint8_t subdivisions, float flow, float delta, const Vec3& forceShare,
                        bool force) {
  const std::size_t count = points.size();
  const bool flowing = std::fabs(flow) >= kFlowless;
  if (flowing) {
    // From the tail: each point's direction comes from its neighbour before that moved. Walking from
    // the head, a point would take the direction to its moved neighbour, and points closer together
    // than the flow would swing back and forth instead of sliding away from the head.
    for (std::size_t i = count; i-- > 2;) {
      const Vec3 d = points[i] - points[i - 1];
      const Vec3 dir = d.lengthSq() > kTiny ? d.normalize() : Vec3(0.0f, 1.0f, 0.0f);
      points[i] += dir * (flow * delta);
    }
  }
  if (count < 3) return;
  if (flowing) {
    for (unsigned s = 0; s < subdivisions; ++s) {
      for (std::size_t k = count - 1; k >= 2; --k) {
        points[k] = (points[k] + points[k - 1]) * 0.5f;
        if (force) points[k] += forceShare;
      }
    }
    return;
  }
  // `subdivisions` shifts by one point in one move: point k takes point k - s, or point 1 where that
  // runs past it, and the force share once for each shift it went through, added in the same order.
  const std::size_t shifts = subdivisions;
  if (count - 1 > shifts) {
    const Vec3 first = points[0], second = points[1];
    points.shiftBack(std::uint32_t(shifts));
    points[0] = first;
    for (std::size_t k = 1; k <= shifts; ++k) points[k] = second;
  } else {
    for (std::size_t k = 2; k < count; ++k) points[k] = points[1];
  }
  if (!force) return;
  for (std::size_t k = 2; k < count; ++k) {
    for (std::size_t n = std::min(k - 1, shifts); n > 0; --n) points[k] += forceShare;
  }
}

Vec3 cPointTrail::slideBeforeInsert(std::uint8_t subdivisions, float flow, float delta,
                                    const Vec3& forceShare, bool force) {
  const std::uint32_t shifts = subdivisions;
  const std::size_t count = points.size();
  if (std::fabs(flow) >= kFlowless || count < 3 || count - 1 <= shifts) {
    slide(subdivisions, flow, delta, forceShare, force);
    return points[0];
  }
  // As slide's shift, whose points 0 to `shifts` the insert writes again; every point behind them went
  // through all the shifts.
  const Vec3 first = points[0];
  points.shiftBack(shifts);
  if (force) {
    for (std::size_t k = shifts + 1; k < count; ++k) {
      for (std::uint32_t n = shifts; n > 0; --n) points[k] += forceShare;
    }
  }
  return first;
}

const cPointTrail::cSplineWeights* cPointTrail::SplineWeights(std::uint8_t subdivisions) {
  // Trails update on the job threads: each count's table is made once, by whichever asks first.
  static std::array<std::vector<cSplineWeights>, 256> tables;
  static std::array<std::once_flag, 256> made;
  std::vector<cSplineWeights>& table = tables[subdivisions];
  std::call_once(made[subdivisions], [&] {
    table.resize(subdivisions);
    const float n = float(subdivisions);
    for (unsigned j = 0; j < subdivisions; ++j) {
      const float t = float(j) / n;
      table[j] = {_mm_set1_ps(t * (1.0f - t) + 0.5f), _mm_set1_ps(0.5f * (1.0f - t) * (1.0f - t)),
                  _mm_set1_ps(0.5f * t * t)};
    }
  });
  return table.data();
}

void cPointTrail::collapse() {
  std::fill(points.begin(), points.end(), head);
  previousHead = olderHead = head;
}

}  // namespace Ov
