#pragma once

// An effects-engine camera: the view, projection and view-projection effects are drawn with, the view
// direction billboards face, and a frustum for visibility tests. Cameras register with the registry
// (camera_registry.h) under a layer; effect kinds find them by a mask of layers.
//
// Threads: the matrices are written and read on the game thread. cullSphere runs in scheduler jobs on
// several threads at once; the first call after the matrices change builds the frustum under
// planeMutex, and the valid bit (kFrustumValid of `flags`) is published with release after the planes
// are written, so a job that sees it set with acquire sees the planes, and once valid no lock is taken.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "effects/runtime/camera/viewport.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/core/task.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class sCamera;

// a x + b y + c z + d, positive inside the frustum; (a, b, c) of unit length or all zero.
struct Plane {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;

  float distance(const Vec3& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

class tCamera : public Task {
 public:
  static constexpr std::uint32_t kFrustumValid = 0x20;
  static constexpr std::uint32_t kViewProjectionValid = 0x40;
  static constexpr int kPlaneCount = 6;

  // Starts from the desired values, builds the matrices and registers with `registry` (when there is
  // one) under cameraLayer 0. The screen size is the graphics screen's (0: 1920 x 1080).
  explicit tCamera(sCamera* registry, ScreenSize screen = {});
  // Leaves the registry (if it is still there).
  ~tCamera() override;

  // In slot order after those of Task.
  // eye, target, fov and roll = the desired values; the update's easings stop there.
  virtual void applyDesired();
  virtual void setDesired(const Vec3& eyeTo, const Vec3& targetTo, float fovTo, float rollTo);
  // updateView, the inverse view, the perspective from fov, the viewport's aspect, near and far; the
  // view-projection and the frustum are then out of date.
  virtual void updateMatrices();
  // The camera's own per-frame update (easing, shake) lives in these two; this system never runs it.
  virtual void updateDesired() {}
  virtual void updateShake() {}
  // The left-handed look-to view from eye (plus shake) along the view direction, with the world up made
  // perpendicular to it (world X where the view runs along Y) and turned by roll.
  virtual void updateView();

  // view x projection, recomputed when out of date.
  const Matrix& getViewProj();
  // From eye to target, normalised; (0, 1, 0) when they (nearly) coincide.
  Vec3 getViewDir() const;
  // Bit i set when the sphere lies wholly outside plane i (near, far, left, right, top, bottom); 0 when
  // it touches or lies inside the frustum. Safe from several threads at once. Inline: jobs test many
  // spheres, and once the frustum is valid a test is one load of the flags and six plane distances.
  std::uint32_t cullSphere(const Vec3& centre, float radius) {
    if ((flags.load(std::memory_order_acquire) & kFrustumValid) == 0) buildFrustum();
    std::uint32_t mask = 0;
    for (int i = 0; i < kPlaneCount; ++i) {
      if (frustum[i].distance(centre) < -radius) mask |= 1u << i;
    }
    return mask;
  }
  // The matrices changed outside updateMatrices: drop both cached results.
  void invalidate() { flags.fetch_and(~(kFrustumValid | kViewProjectionValid), std::memory_order_relaxed); }

  Matrix view = Matrix::Identity();
  Matrix cameraWorld = Matrix::Identity();  // the inverse of view
  Matrix projection = Matrix::Identity();
  Matrix viewProjection = Matrix::Identity();
  cViewport viewport;
  Plane frustum[kPlaneCount];
  std::atomic<std::uint32_t> flags{0};
  std::uint8_t cameraLayer = 0;
  Vec3 eye;
  Vec3 previousEye;
  float rangeDistance = 500.0f;  // effect kinds compare distances from the camera with it
  Vec3 target;
  float roll = 0.0f;  // degrees
  float fov = 0.0f;   // vertical, degrees
  float near = 30.0f;
  float far = 20000.0f;
  Vec3 desiredEye{0.0f, 200.0f, -500.0f};
  Vec3 desiredTarget;
  float desiredFov = 40.0f;
  float desiredRoll = 0.0f;
  cEasing<Vec3> eyeEasing;
  cEasing<float> fovEasing;
  Vec3 shake;
  std::uint8_t updateStage = 2;

 protected:
  sCamera* registry() const { return registry_; }

 private:
  friend class sCamera;  // drops registry_ when it lets the camera go

  void buildFrustum();

  std::mutex planeMutex_;
  sCamera* registry_;  // while listed there
};

}  // namespace Ov
