#include "effects/runtime/camera/camera.h"

#include <cmath>

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/math/screen_projection.h"

namespace Ov {

tCamera::tCamera(sCamera* registry, ScreenSize screen) : viewport(screen), registry_(nullptr) {
  pausable = 0;
  applyDesired();
  updateMatrices();
  previousEye = eye;
  if (registry != nullptr) registry->add(this, cameraLayer);
}

tCamera::~tCamera() {
  if (registry_ != nullptr) registry_->remove(this);
}

void tCamera::applyDesired() {
  eye = desiredEye;
  target = desiredTarget;
  fov = desiredFov;
  roll = desiredRoll;
  eyeEasing.setTrack(0.0f, cEasingBase::kInactive, cEasingBase::kLinear, 2.0f, eye, eye);
  fovEasing.setTrack(0.0f, cEasingBase::kInactive, cEasingBase::kLinear, 2.0f, fov, fov);
}

void tCamera::setDesired(const Vec3& eyeTo, const Vec3& targetTo, float fovTo, float rollTo) {
  desiredEye = eyeTo;
  desiredTarget = targetTo;
  desiredFov = fovTo;
  desiredRoll = rollTo;
}

void tCamera::updateView() {
  const Vec3 d = getViewDir();
  Vec3 up;
  if (1.0f - std::fabs(d.y) < 0.00001f) {
    // Looking (nearly) straight up or down: world Y has no part across the view, world X does.
    const float s = std::sqrt(d.y * d.y + d.z * d.z);
    up = {s, -d.x * d.y / s, -d.x * d.z / s};
  } else {
    const float s = std::sqrt(d.x * d.x + d.z * d.z);
    up = {-d.y * d.x / s, s, -d.y * d.z / s};
  }
  up = RotateAboutAxis(up, d, roll * kDegToRad).normalize();
  // Along d rather than target - eye: the same direction, and a usable view when the two coincide.
  view = LookToLH(eye + shake, d, up);
}

void tCamera::updateMatrices() {
  updateView();
  cameraWorld = Brel::MatrixInverse(view);
  projection =
      PerspectiveFovLH(fov * 0.0174532924f, float(viewport.width) / float(viewport.height), near, far);
  invalidate();
}

const Matrix& tCamera::getViewProj() {
  if ((flags.load(std::memory_order_relaxed) & kViewProjectionValid) == 0) {
    viewProjection = view * projection;
    flags.fetch_or(kViewProjectionValid, std::memory_order_relaxed);
  }
  return viewProjection;
}

Vec3 tCamera::getViewDir() const {
  const Vec3 d = target - eye;
  return d.lengthSq() <= 0.00001f ? Vec3{0.0f, 1.0f, 0.0f} : d.normalize();
}

namespace {

// The plane through p0, p1 and p2, facing `inside`; all zero when its normal has no finite length.
Plane PlaneThrough(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& inside) {
  Vec3 n = (p1 - p0).cross(p2 - p0);
  float d = -Vec3::dot(n, p0);
  const float length = n.length();
  if (!std::isfinite(length) || length == 0.0f) return {};
  if (Vec3::dot(n, inside) + d < 0.0f) {
    n = -n;
    d = -d;
  }
  return {n.x / length, n.y / length, n.z / length, d / length};
}

}  // namespace

void tCamera::buildFrustum() {
  std::lock_guard<std::mutex> lock(planeMutex_);
  if ((flags.load(std::memory_order_relaxed) & kFrustumValid) != 0) return;  // another job built it
  const float x = viewport.x, y = viewport.y, w = viewport.width, h = viewport.height;
  const float cornerX[4] = {x, x + w, x, x + w};
  const float cornerY[4] = {y, y, y + h, y + h};
  Vec3 nearCorners[4], farCorners[4];  // top-left, top-right, bottom-left, bottom-right
  Vec3 centre;
  for (int i = 0; i < 4; ++i) {
    nearCorners[i] = UnprojectFromScreen({cornerX[i], cornerY[i], viewport.minZ}, x, y, w, h, viewport.minZ,
                                         viewport.maxZ, projection, view);
    farCorners[i] = UnprojectFromScreen({cornerX[i], cornerY[i], viewport.maxZ}, x, y, w, h, viewport.minZ,
                                        viewport.maxZ, projection, view);
    centre += (nearCorners[i] + farCorners[i]) * 0.125f;
  }
  const Vec3* n = nearCorners;
  const Vec3* f = farCorners;
  frustum[0] = PlaneThrough(n[0], n[1], n[2], centre);  // near
  frustum[1] = PlaneThrough(f[0], f[1], f[2], centre);  // far
  frustum[2] = PlaneThrough(n[0], n[2], f[0], centre);  // left
  frustum[3] = PlaneThrough(n[1], n[3], f[1], centre);  // right
  frustum[4] = PlaneThrough(n[0], n[1], f[0], centre);  // top
  frustum[5] = PlaneThrough(n[2], n[3], f[2], centre);  // bottom
  flags.fetch_or(kFrustumValid, std::memory_order_release);
}

}  // namespace Ov
