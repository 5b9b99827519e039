#include "effects/runtime/math/line_geometry.h"

#include <limits>

namespace Ov {

Vec3 PerpendicularToAxis(const Vec3& origin, const Vec3& axis, const Vec3& point) {
  const Vec3 c = axis.cross(point - origin);
  if (c.lengthSq() <= 0.00001f) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    return {kNaN, kNaN, kNaN};
  }
  return axis.cross(c);
}

}  // namespace Ov
