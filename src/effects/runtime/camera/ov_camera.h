#pragma once

// The effects camera of the game: the one camera the effects engine draws with (layer 0, current from
// the start). It looks from (0, 0, 500) at the origin until it is connected to a framework camera; from
// then on, each time that camera renders, it copies the camera's matrices with y and z of view space
// mirrored (view x S and S x projection, S = scaling(1, -1, -1)): the view-projection is the framework
// camera's, while billboards built from cameraWorld face the way the effect kinds expect. It is never
// scheduled: its own per-frame update does nothing.

#include <memory>

#include "effects/runtime/camera/camera.h"
#include "framework/actor/camera.h"

namespace Torvan {

class OvCamera : public Ov::tCamera {
 public:
  // Registers with `registry` under layer 0, becomes its current camera and looks from (0, 0, 500) at
  // the origin: 60 degrees, near 10, far 10000.
  explicit OvCamera(Ov::sCamera* registry, Ov::ScreenSize screen = {});

  void setLookAt(const Ov::Vec3& eyeAt, const Ov::Vec3& targetAt, float fovDegrees, float nearZ, float farZ);

  // effect.SetCamera: remembers the camera (weakly, through its own shared self-reference); nothing reads
  // it until a connected camera replaces it.
  void setCamera(Camera& camera);
  // effect.ConnectCamera: adds a listener to the camera that copies its matrices whenever it renders.
  // The listener holds both cameras weakly: once either is gone it does nothing, and the effects camera
  // keeps the last matrices it copied.
  void connectCamera(Camera& camera);

  std::weak_ptr<Camera> frameworkCamera;

 private:
  void copyMatrices(const std::shared_ptr<Camera>& camera);

  // Expires with this camera, so a framework camera that outlives it cannot reach it.
  std::shared_ptr<OvCamera*> self_ = std::make_shared<OvCamera*>(this);
};

}  // namespace Torvan
