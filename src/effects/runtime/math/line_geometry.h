#pragma once

// Offsets from lines and reflection off planes, for the collision tests and particle launches.

#include "effects/runtime/math/vec3.h"

namespace Ov {

// cross(axis, cross(axis, point - origin)): for a unit axis, the vector from the point to its foot on
// the line through origin along axis. Three quiet NaNs when the point lies on the line (or the axis is
// zero), where no direction exists; callers test for them.
Vec3 PerpendicularToAxis(const Vec3& origin, const Vec3& axis, const Vec3& point);

// v mirrored at the plane with unit normal n: v - 2 dot(v, n) n (n is not normalised here).
inline Vec3 Reflect(const Vec3& v, const Vec3& n) { return v - n * (2.0f * Vec3::dot(v, n)); }

}  // namespace Ov
