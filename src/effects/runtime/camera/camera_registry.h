#pragma once

// The registry of effects cameras: at most one camera per layer 0..31, the default layer, the camera
// that non-screen drawing uses, and the pixel matrix of screen-space drawing. One lives while the
// engine's graphics does, published for Instance().
//
// Threads: add and remove take the registry's lock; findCamera and getViewProj do not (they run on the
// game thread, or in jobs while nothing registers).

#include <cstdint>
#include <vector>

#include "effects/runtime/camera/viewport.h"
#include "effects/runtime/core/object.h"
#include "effects/runtime/math/matrix.h"

namespace Ov {

class tCamera;

class sCamera : public Singleton {
 public:
  // The screen matrix is made for the graphics screen size (0: 1920 x 1080).
  explicit sCamera(ScreenSize screen = {});
  // Ends every listed camera and lets them all go.
  ~sCamera() override;
  sCamera(const sCamera&) = delete;
  sCamera& operator=(const sCamera&) = delete;

  // The live registry, or null.
  static sCamera* Instance() { return instance_; }

  // Lists the camera under `layer`; a camera already listed under that layer is ended and dropped (and
  // when it was the current camera, the newcomer becomes current).
  void add(tCamera* camera, std::uint8_t layer);
  // Ends and drops a listed camera; the default layer and the current camera move to the first camera
  // left (layer 0 and none when no camera is left).
  void remove(tCamera* camera);
  // Mask 0: the camera of the default layer; otherwise the first camera whose layer bit is in mask;
  // null when none fits.
  tCamera* findCamera(std::uint32_t mask) const;
  // screen: the pixel matrix (ScreenOrtho of the screen size); otherwise the current camera's
  // view-projection, or the identity without a current camera.
  const Matrix& getViewProj(bool screen);
  // Makes the next screen query rebuild the pixel matrix for this size.
  void setScreenSize(ScreenSize screen);

  std::vector<tCamera*> cameras;
  std::uint32_t defaultLayer = 0;
  tCamera* currentCamera = nullptr;
  Matrix screenMatrix;
  std::uint16_t matrixWidth;
  std::uint16_t matrixHeight;
  std::uint8_t screenDirty = 0;

 private:
  // Ends the camera and takes its registration back.
  void release(tCamera* camera);

  Matrix identity_ = Matrix::Identity();
  // Read by effect task updates: inline, as the effect singleton's.
  static inline sCamera* instance_ = nullptr;
};

}  // namespace Ov
