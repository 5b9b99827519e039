#include "effects/runtime/collision/collision_shape.h"

#include "effects/runtime/debug/prim_queue.h"

#include <algorithm>
#include <cmath>

namespace Ov {

namespace {

constexpr float kEpsilon = iCollision::kEpsilon;
constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};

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

  const float rs = radius, rl = line.radius, reach = rs + rl;
  const Vec3 fromA = c - a;
  // A hit is a segment point within reach: the nearest one decides, found without branches (the jobs
  // test lines that mostly miss, at random). Squared lengths; a square root only for a hit record.
  const float reachSq = reach * reach;
  const float along = std::clamp(Vec3::dot(fromA, d) / lengthSq, 0.0f, 1.0f);
  const Vec3 toNearest = fromA - d * along;
  if (!(toNearest.lengthSq() <= reachSq)) return false;
  if (hit == nullptr) return true;

  // The depth is measured from the first point found within reach: the end, the start, the foot.
  float tSq = (c - b).lengthSq();
  if (tSq > reachSq) tSq = fromA.lengthSq();
  if (tSq > reachSq) tSq = toNearest.lengthSq();
  hit->clear();
  hit->depth = reach - std::sqrt(tSq);
  // Move the axis towards the sphere by the line's share of the reach, so that the contact lies where
  // the two surfaces meet. A centre on the axis line leaves it where it is.
  Vec3 a2 = a, b2 = b;
  const Vec3 across = d.cross(fromA);
  if (across.lengthSq() > kEpsilon && reach > 0) {
    const Vec3 n = UnitOf(d.cross(across));  // from the centre towards the axis
    const float shift = Vec3::dot(a - c, n) * rl / reach;
    a2 -= n * shift;
    b2 -= n * shift;
  }
  Vec3 e = b2 - a2;
  if (Vec3::dot(a2 - c, e) >= 0) {
    hit->flags |= cHitInfo::kFromEnd;
    e = a2 - b2;
  }
  if (e.lengthSq() <= kEpsilon) {
    hit->point = a2;
  } else {
    // The ray from a2 along e meets the sphere.
    const Vec3 u = UnitOf(e);
    const Vec3 fromCentre = a2 - c;
    const float qa = Vec3::dot(u, u), qb = 2 * Vec3::dot(u, fromCentre);
    const float qc = fromCentre.lengthSq() - rs * rs;
    const float discriminant = std::fabs(qb * qb - 4 * qa * qc);
    const float root = discriminant < kEpsilon ? 0.0f : std::sqrt(discriminant);
    hit->point = a2 + u * ((-qb - root) / (2 * qa));
  }
  const Vec3 outwards = hit->point - c;
  if (outwards.lengthSq() > kEpsilon) {
    hit->normal = UnitOf(outwards);
  } else if (e.lengthSq() <= kEpsilon) {
    hit->flags |= cHitInfo::kNormalUndetermined;
    hit->normal = kUp;
  } else {
    hit->normal = UnitOf(b2 - a2);
  }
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
