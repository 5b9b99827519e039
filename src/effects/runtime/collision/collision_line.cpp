#include "effects/runtime/collision/collision_shape.h"

#include "effects/runtime/collision/branch_free.h"
#include "effects/runtime/debug/prim_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Ov {

namespace {

constexpr float kEpsilon = iCollision::kEpsilon;

inline __m128 Lanes(const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// True when the bounding boxes of the segments p1-q1 and p2-q2 lie apart along an axis by clearly more
// than `reach`: then the exact test misses for certain. The points found on the segments stray from
// their boxes by a few units in the last place of the largest coordinate, so a gap counts only beyond
// reach and a margin far larger than those (NaN or infinite coordinates never count).
bool SegmentBoxesApart(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2, float reach) {
  const __m128 a1 = Lanes(p1), b1 = Lanes(q1), a2 = Lanes(p2), b2 = Lanes(q2);
  const __m128 gap = _mm_max_ps(_mm_sub_ps(_mm_min_ps(a2, b2), _mm_max_ps(a1, b1)),
                                _mm_sub_ps(_mm_min_ps(a1, b1), _mm_max_ps(a2, b2)));
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 largest = _mm_max_ps(_mm_max_ps(_mm_andnot_ps(sign, a1), _mm_andnot_ps(sign, b1)),
                                    _mm_max_ps(_mm_andnot_ps(sign, a2), _mm_andnot_ps(sign, b2)));
  const __m128 limit = _mm_add_ps(_mm_set1_ps(reach * 1.0001f), _mm_mul_ps(largest, _mm_set1_ps(1e-5f)));
  return _mm_movemask_ps(_mm_cmpgt_ps(gap, limit)) != 0;
}

}  // namespace

float cCollisionLine::getRadius() const {
  Vec3 a, b;
  getStart(a);
  getEnd(b);
  return (b - a).length() + radius;
}

bool cCollisionLine::collideSphere(const cCollisionSphere& sphere, cHitInfo* hit) const {
  return sphere.collideLine(*this, hit);
}

bool cCollisionLine::collideLine(const cCollisionLine& other, cHitInfo* hit) const {
  if (!takesPart() || !other.takesPart()) return false;
  Vec3 p1, q1, p2, q2;
  if (fixedPoints() && other.fixedPoints()) {
    // Points without parents or projection are their offsets: no calls, nothing kept on the stack.
    p1 = anchor.offset, q1 = anchorB.offset, p2 = other.anchor.offset, q2 = other.anchorB.offset;
  } else {
    p1 = start(), q1 = end(), p2 = other.start(), q2 = other.end();
  }
  const Vec3 d1 = q1 - p1, d2 = q2 - p2;
  const float a = d1.lengthSq(), e = d2.lengthSq();
  // A line without length is the sphere at its start.
  if (a <= kEpsilon) return cCollisionSphere(radius, anchor).collideLine(other, hit);
  if (e <= kEpsilon) return cCollisionSphere(other.radius, other.anchor).collideLine(*this, hit);

  const float r1 = std::max(radius, kEpsilon), r2 = std::max(other.radius, kEpsilon);
  // Pairs far apart, most of what the kinds test, end here on a branch decided early.
  if (SegmentBoxesApart(p1, q1, p2, q2, r1 + r2)) return false;
  // The closest points p1 + d1 s and p2 + d2 t of the two segments.
  const Vec3 r = p1 - p2;
  const float f = Vec3::dot(d2, r), c = Vec3::dot(d1, r), b = Vec3::dot(d1, d2);
  const float denominator = a * e - b * b;
  // Every candidate is computed and the right one selected, without branches: the lines of the jobs
  // cross each other at random. The three divisors' reciprocals do not depend on each other, so their
  // divisions overlap instead of following one another.
  const float inverseA = 1.0f / a, inverseE = 1.0f / e, inverseDenominator = 1.0f / denominator;
  const float sFree = denominator != 0 ? Clamp01((b * f - c * e) * inverseDenominator) : 0.0f;
  const float tFree = (b * sFree + f) * inverseE;
  const float sAtStart = Clamp01(-c * inverseA), sAtEnd = Clamp01((b - c) * inverseA);
  const float s = SelectBelow(1.0f, tFree, sAtEnd, SelectBelow(tFree, 0.0f, sAtStart, sFree));
  const float t = Clamp01(tFree);
  const Vec3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
  const Vec3 between = c2 - c1;
  // depth >= 0 is |between| <= r1 + r2; the square root is taken only for a hit record, and serves both
  // the depth and the normal.
  const float betweenSq = between.lengthSq();
  const bool hits = betweenSq <= (r1 + r2) * (r1 + r2);
  // Asked only for the answer, it is returned without a branch on it.
  if (hit == nullptr) return hits;
  // Near pairs meet or not at random, and the answer comes at the end of a long chain: a branch on it
  // would cost that chain each time it is mispredicted. The record is worked out either way, and a miss
  // writes it to a scratch record, which leaves the caller's as it was.
  cHitInfo scratch;
  const auto missMask = std::uintptr_t(hits) - 1;
  hit = reinterpret_cast<cHitInfo*>((reinterpret_cast<std::uintptr_t>(hit) & ~missMask) |
                                    (reinterpret_cast<std::uintptr_t>(&scratch) & missMask));
  // Written once, field by field: clearing first would store the record twice.
  const float distance = _mm_cvtss_f32(_mm_sqrt_ss(Lane(betweenSq)));  // never negative: no errno path
  const float depth = (r1 + r2 - distance) / 2;
  std::uint32_t flags = 0;
  Vec3 normal;
  if (depth + kEpsilon >= r1 + r2) {
    normal = UnitOf(d1);
  } else if (betweenSq <= kEpsilon) {
    flags = cHitInfo::kNormalUndetermined;
    normal = {0.0f, 1.0f, 0.0f};
  } else {
    normal = between * (1.0f / distance);
  }
  hit->flags = flags;
  hit->point = (c1 + c2) * 0.5f;
  hit->normal = normal;
  hit->depth = depth;
  return hits;
}

void cCollisionLine::debugDraw(const Color* colour, bool screen, std::uint32_t cameraMask) const {
  sPrim* prims = sPrim::Instance();
  if (!enabled || prims == nullptr) return;
  cPrimCapsule capsule;
  getStart(capsule.a);
  getEnd(capsule.b);
  capsule.radius = radius;
  capsule.colour = colour != nullptr ? *colour : Color(0xFFFFFFFFu);
  prims->addCapsule(capsule, screen ? 1 : 0, cameraMask);
}

}  // namespace Ov
