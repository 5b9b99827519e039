#include "effects/kinds/trail/point_trail.h"

#include <algorithm>
#include <cmath>

namespace Ov {

namespace {
constexpr float kTiny = 0.00001f;
}

void cPointTrail::resize(std::uint32_t count) {
  points.assign(count, Vec3());
  head = previousHead = olderHead = Vec3();
}

void cPointTrail::slide(std::uint8_t subdivisions, float flow, float delta, const Vec3& forceShare,
                        bool force) {
  const std::size_t count = points.size();
  const bool flowing = std::fabs(flow) >= kTiny;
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
  if (count - 1 > shifts) std::copy_backward(points.begin() + 1, points.end() - shifts, points.end());
  for (std::size_t k = 2; k < count && k <= shifts; ++k) points[k] = points[1];
  if (!force) return;
  for (std::size_t k = 2; k < count; ++k) {
    for (std::size_t n = std::min(k - 1, shifts); n > 0; --n) points[k] += forceShare;
  }
}

void cPointTrail::follow(const Vec3& next) {
  olderHead = previousHead;
  previousHead = head;
  head = next;
}

Vec3 cPointTrail::insert(std::uint8_t subdivisions, const Vec3& forceShare, bool force) {
  const Vec3 before = points[0];
  points[0] = head;
  if (subdivisions == 1) {
    if (points.size() > 1) points[1] = previousHead;
  } else {
    const float n = float(subdivisions);
    for (unsigned j = 0; j < subdivisions && j + 1 < points.size(); ++j) {
      const float t = float(j) / n;
      points[j + 1] = previousHead * (t * (1.0f - t) + 0.5f) + head * (0.5f * (1.0f - t) * (1.0f - t)) +
                      olderHead * (0.5f * t * t);
      if (force && j >= 1) points[j + 1] += forceShare;
    }
  }
  return points[0] - before;
}

void cPointTrail::collapse() {
  std::fill(points.begin(), points.end(), head);
  previousHead = olderHead = head;
}

std::uint32_t WholeFramesPassed(float age, float delta) {
  const auto now = std::uint32_t(std::max(age, 0.0f));
  const auto before = std::uint32_t(std::max(age - delta, 0.0f));
  return now - before;
}

}  // namespace Ov
