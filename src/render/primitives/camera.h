#pragma once

// The camera every primitive draws with. Cameras themselves live above the rendering layer; this is
// what the primitives see of them: three stored matrices, the last one the view-projection that ends
// world x parent x view-projection in every draw.

#include "host/math/matrix.h"

namespace Brel {

class ICamera {
 public:
  virtual ~ICamera();
  virtual const MATRIX& GetViewMatrix() const = 0;
  virtual const MATRIX& GetProjectionMatrix() const = 0;
  virtual const MATRIX& GetViewProjectionMatrix() const = 0;
};

// The camera whose render slot ran last; null until one has run, and again once the camera it names is
// destroyed. Game thread only.
extern ICamera* CurrentCamera;

// The current camera's view-projection, or the all-zero matrix while there is none (nothing visible).
const MATRIX& CurrentViewProjection();

}  // namespace Brel
