#include "effects/runtime/collision/collision_shape.h"

#include "effects/runtime/collision/branch_free.h"
#include "effects/runtime/debug/prim_queue.h"

#include <algorithm>
#include <cmath>

namespace Ov {

namespace {

constexpr float kEpsilon = iCollision::kEpsilon;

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
  const Vec3 p1 = start(), q1 = end(), p2 = other.start(), q2 = other.end();
  const Vec3 d1 = q1 - p1, d2 = q2 - p2;
  const float a = d1.lengthSq(), e = d2.lengthSq();
  // A line without length is the sphere at its start.
  if (a <= kEpsilon) return cCollisionSphere(radius, anchor).collideLine(other, hit);
  if (e <= kEpsilon) return cCollisionSphere(other.radius, other.anchor).collideLine(*this, hit);

  const float r1 = std::max(radius, kEpsilon), r2 = std::max(other.radius, kEpsilon);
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
  // Asked only for the answer, it is returned without a branch on it, which would be mispredicted
  // wherever pairs meet or not at random. A record is filled only on a hit: its callers branch on the
  // answer anyway, and most of their tests miss.
  if (hit == nullptr) return hits;
  if (!hits) return false;
  const float distance = std::sqrt(betweenSq);
  const float depth = (r1 + r2 - distance) / 2;
  hit->clear();
  hit->depth = depth;
  hit->point = (c1 + c2) * 0.5f;
  if (depth + kEpsilon >= r1 + r2) {
    hit->normal = UnitOf(d1);
  } else if (betweenSq <= kEpsilon) {
    hit->flags |= cHitInfo::kNormalUndetermined;
    hit->normal = {0.0f, 1.0f, 0.0f};
  } else {
    hit->normal = between * (1.0f / distance);
  }
  return true;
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
