#include "render/primitives/camera.h"

namespace Brel {

ICamera* CurrentCamera = nullptr;

ICamera::~ICamera() {
  // A draw after this camera's end would read freed memory; drawing falls back to the zero matrix.
  if (CurrentCamera == this) CurrentCamera = nullptr;
}

const MATRIX& CurrentViewProjection() {
  static const MATRIX kZero{};
  return CurrentCamera != nullptr ? CurrentCamera->GetViewProjectionMatrix() : kZero;
}

}  // namespace Brel
