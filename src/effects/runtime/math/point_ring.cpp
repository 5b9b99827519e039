#include "effects/runtime/math/point_ring.h"

#include <algorithm>
#include <bit>

namespace Ov {

PointRing::PointRing(unsigned count)
    : capacity(std::uint8_t(std::bit_ceil(std::clamp(count, 1u, kMaxPoints)))) {
  points = std::make_unique<Vec3[]>(capacity);
}

}  // namespace Ov
