#include "effects/runtime/math/screen_projection.h"

namespace Ov {

Vec3 ProjectToScreen(const Vec3& point, float width, float height, const Matrix& projection,
                     const Matrix& view) {
  const Vec3 c = Brel::Vec3TransformCoord(point, view * projection);
  return {(c.x + 1.0f) * width * 0.5f, (1.0f - c.y) * height * 0.5f, c.z};
}

Vec3 UnprojectFromScreen(const Vec3& screen, float viewportX, float viewportY, float width, float height,
                         float minDepth, float maxDepth, const Matrix& projection, const Matrix& view) {
  const Vec3 clip{(screen.x - viewportX) * 2.0f / width - 1.0f, 1.0f - (screen.y - viewportY) * 2.0f / height,
                  (screen.z - minDepth) / (maxDepth - minDepth)};
  return Brel::Vec3TransformCoord(clip, Brel::MatrixInverse(view * projection));
}

}  // namespace Ov
