#pragma once

// The vertices the trail kinds write besides the standard formats 4 and 12 (graphics.h): the
// distortion vertex of layout A, and the multi-texture vertices of the graphics' engine sets 2 and 5.

#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

// Layout A: the screen position for the picture, the offset texture's coordinates, and the trail's
// segment on the screen in pixels (x1, y1, x2, y2), the same for the vertices of one point.
struct VertexDistortion {
  Vec3 position;
  VertexColor color;
  Vec2 screen;
  Vec2 uv;
  float segment[4];
};
static_assert(sizeof(VertexDistortion) == 48);

// Engine set 2: base, mask and flow coordinates.
struct VertexThreeUv {
  Vec3 position;
  VertexColor color;
  Vec2 uv[3];
};
static_assert(sizeof(VertexThreeUv) == 40);

// Engine set 5: as set 2 with the mask offset after the mask coordinates.
struct VertexThreeUvMaskOffset {
  Vec3 position;
  VertexColor color;
  Vec2 uv0;
  Vec2 uv1;
  float maskOffset;
  Vec2 uv2;
};
static_assert(sizeof(VertexThreeUvMaskOffset) == 44);

}  // namespace Ov
