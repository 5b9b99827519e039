#include "effects/runtime/collision/collision_projection.h"

#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"

#include <cmath>

namespace Ov {

namespace {

sCollision* gCollision = nullptr;

constexpr float kParallel = 1.1920929e-7f;

}  // namespace

sCollision::sCollision() { gCollision = this; }

sCollision::~sCollision() {
  if (gCollision == this) gCollision = nullptr;
}

sCollision* sCollision::Instance() { return gCollision; }

Vec3 sCollision::projectPoint(const Vec3& point) const {
  if (bypass) return point;
  const sCamera* cameras = sCamera::Instance();
  const tCamera* camera = cameras != nullptr ? cameras->findCamera(0) : nullptr;
  if (camera == nullptr) return point;
  const Vec3& eye = camera->eye;
  const Vec3 normal(plane[0], plane[1], plane[2]);
  const float denominator = Vec3::dot(normal, eye - point);
  if (std::fabs(denominator) <= kParallel) return point;
  const float t = (Vec3::dot(normal, eye) + plane[3]) / denominator;
  const Vec3 hit = eye + (point - eye) * t;
  if (std::isnan(hit.x) || std::isnan(hit.y) || std::isnan(hit.z)) return point;
  return hit;
}

}  // namespace Ov
