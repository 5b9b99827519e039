#include "effects/runtime/collision/collision_shape.h"

#include "effects/runtime/collision/branch_free.h"
#include "effects/runtime/debug/prim_queue.h"

#include <cmath>

namespace Ov {

namespace {

constexpr float kEpsilon = iCollision::kEpsilon;
constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};

// The record of a hit between the sphere (centre c, radius rs) and the line a-b (radius rl), whose
// nearest point lies nearestSq from the centre; offAxis runs from the centre's foot on the axis line to
// the centre. The steps form one chain, so what needs a root or a division and does not depend on it
// (the axis direction) is worked out beside it.
void FillSphereLineHit(const Vec3& c, const Vec3& a, const Vec3& b, float nearestSq, const Vec3& offAxis,
                       float rs, float rl, cHitInfo* hit) {
  const float reach = rs + rl, reachSq = reach * reach;
  const Vec3 d = b - a, fromA = c - a;
  const Vec3 axis = d * (1.0f / std::sqrt(d.lengthSq()));

  // The depth is measured from the first point found within reach: the end, the start, the foot.
  float tSq = (c - b).lengthSq();
  if (tSq > reachSq) tSq = fromA.lengthSq();
  if (tSq > reachSq) tSq = nearestSq;
  hit->clear();
  hit->depth = reach - std::sqrt(tSq);
  // Move the axis towards the sphere by the line's share of the reach, so that the contact lies where
  // the two surfaces meet: that is offAxis scaled by the share, without a root. A centre on the axis
  // line leaves it where it is.
  Vec3 a2 = a;
  if (d.cross(fromA).lengthSq() > kEpsilon && reach > 0) a2 += offAxis * (rl / reach);
  // The ray from the moved start along the axis (back from the moved end when the sphere lies before
  // the start) meets the sphere.
  Vec3 u = axis;
  if (Vec3::dot(a2 - c, d) >= 0) {
    hit->flags |= cHitInfo::kFromEnd;
    u = -axis;
  }
  const float qa = Vec3::dot(u, u), halfInverseQa = 0.5f / qa;
  const Vec3 fromCentre = a2 - c;
  const float qb = 2 * Vec3::dot(u, fromCentre);
  const float qc = fromCentre.lengthSq() - rs * rs;
  const float discriminant = std::fabs(qb * qb - 4 * qa * qc);
  const float root = discriminant < kEpsilon ? 0.0f : std::sqrt(discriminant);
  hit->point = a2 + u * ((-qb - root) * halfInverseQa);
  const Vec3 outwards = hit->point - c;
  hit->normal = outwards.lengthSq() > kEpsilon ? UnitOf(outwards) : axis;
}

}  // namespace

bool cCollisionSphere::collideSphere(const cCollisionSphere& other, cHitInfo* hit) const {
  if (!takesPart() || !other.takesPart()) return false;
  const float r1 = radius, r2 = other.radius;
  if (r1 < kEpsilon || r2 < kEpsilon) return false;
  const Vec3 c1 = centre();
  const Vec3 apart = c1 - other.centre();
  // Squared lengths decide: the square root is taken only for a hit record.
  if (apart.lengthSq() > (r1 + r2) * (r1 + r2)) return false;  // touching counts
  if (hit != nullptr) {
    const float distance = apart.length();
    hit->clear();
    hit->depth = r1 + r2 - distance;
    if (distance < kEpsilon) {
      hit->flags |= cHitInfo::kNormalUndetermined;
      hit->normal = kUp;
      hit->point = c1;
    } else {
      hit->normal = apart * (1.0f / distance);
      hit->point = c1 + hit->normal * (hit->depth / 2 - r1);  // the middle of the overlap
    }
  }
  return true;
}

bool cCollisionSphere::collideLine(const cCollisionLine& line, cHitInfo* hit) const {
  if (!takesPart() || !line.takesPart()) return false;
  const Vec3 c = centre();
  const Vec3 a = line.start(), b = line.end();
  const Vec3 d = b - a;
  const float lengthSq = d.lengthSq();
  if (lengthSq <= kEpsilon) return collideSphere(cCollisionSphere(line.radius, line.anchorB), hit);

  const float reach = radius + line.radius;
  const Vec3 fromA = c - a;
  // A hit is a segment point within reach: the nearest one decides, found without branches (the foot
  // falls before, on or after the segment at random). Squared lengths; a square root only for a hit
  // record.
  const float onAxis = Vec3::dot(fromA, d) / lengthSq;  // where the centre's foot on the axis line lies
  const Vec3 toNearest = fromA - d * Clamp01(onAxis);
  if (!(toNearest.lengthSq() <= reach * reach)) return false;
  if (hit != nullptr)
    FillSphereLineHit(c, a, b, toNearest.lengthSq(), fromA - d * onAxis, radius, line.radius, hit);
  return true;
}

void cCollisionSphere::debugDraw(const Color* colour, bool screen, std::uint32_t cameraMask) const {
  sPrim* prims = sPrim::Instance();
  if (!enabled || prims == nullptr) return;
  cPrimCircle circle;
  getPosition(circle.centre);
  circle.radius = radius;
  circle.colour = colour != nullptr ? *colour : Color(0xFFFFFFFFu);
  circle.segments = 16;
  prims->addCircle(circle, screen ? 1 : 0, cameraMask);
}

}  // namespace Ov
