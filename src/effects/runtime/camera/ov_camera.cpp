#include "effects/runtime/camera/ov_camera.h"

#include "effects/runtime/camera/camera_registry.h"

namespace Torvan {

OvCamera::OvCamera(Ov::sCamera* registry, Ov::ScreenSize screen) : Ov::tCamera(registry, screen) {
  if (registry != nullptr) registry->currentCamera = this;
  setLookAt({0.0f, 0.0f, 500.0f}, {0.0f, 0.0f, 0.0f}, 60.0f, 10.0f, 10000.0f);
}

void OvCamera::setLookAt(const Ov::Vec3& eyeAt, const Ov::Vec3& targetAt, float fovDegrees, float nearZ,
                         float farZ) {
  previousEye = eye;
  eye = eyeAt;
  target = targetAt;
  fov = fovDegrees;
  near = nearZ;
  far = farZ;
  updateMatrices();
}

void OvCamera::setCamera(Camera& camera) { frameworkCamera = camera.weak_from_this(); }

void OvCamera::connectCamera(Camera& camera) {
  camera.AddListener([self = std::weak_ptr<OvCamera*>(self_), source = camera.weak_from_this()] {
    if (const std::shared_ptr<OvCamera*> alive = self.lock()) (*alive)->copyMatrices(source.lock());
  });
}

void OvCamera::copyMatrices(const std::shared_ptr<Camera>& camera) {
  frameworkCamera = camera;
  if (!camera) return;
  const Ov::Matrix mirror = Brel::MatrixScaling(1.0f, -1.0f, -1.0f);
  view = Ov::Matrix(camera->GetViewMatrix()) * mirror;
  projection = mirror * Ov::Matrix(camera->GetProjectionMatrix());
  cameraWorld = Brel::MatrixInverse(view);
  // The frustum is built from view and projection too, so it is out of date as well.
  invalidate();
}

}  // namespace Torvan
