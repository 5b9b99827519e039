#pragma once

// World points to viewport pixels and back, through a camera's view and projection (no world matrix).
// Pixels count from the viewport's top-left corner with y downwards; depth is the projection's. Nothing
// guards a zero w, a zero viewport, equal depths or a singular matrix: the results are then not finite.

#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

// ((c.x + 1) width / 2, (1 - c.y) height / 2, c.z) with c = (point, 1) x view x projection over its w.
Vec3 ProjectToScreen(const Vec3& point, float width, float height, const Matrix& projection,
                     const Matrix& view);

// The world point of pixel (screen.x, screen.y) at depth screen.z within [minDepth, maxDepth] of the
// viewport (viewportX, viewportY, width, height).
Vec3 UnprojectFromScreen(const Vec3& screen, float viewportX, float viewportY, float width, float height,
                         float minDepth, float maxDepth, const Matrix& projection, const Matrix& view);

}  // namespace Ov
