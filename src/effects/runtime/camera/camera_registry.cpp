#include "effects/runtime/camera/camera_registry.h"

#include <algorithm>

#include "effects/runtime/camera/camera.h"

namespace Ov {
sCamera::sCamera(ScreenSize screen)
    : matrixWidth(std::uint16_t(screen.width)), matrixHeight(std::uint16_t(screen.height)) {
  ScreenOrtho(screenMatrix, matrixWidth, matrixHeight);
  instance_ = this;
}

sCamera::~sCamera() {
  Guard guard(mutex());
  for (tCamera* camera : cameras) release(camera);
  cameras.clear();
  defaultLayer = 0;
  currentCamera = nullptr;
  if (instance_ == this) instance_ = nullptr;
}

void sCamera::release(tCamera* camera) {
  camera->end();
  camera->registry_ = nullptr;
}

void sCamera::add(tCamera* camera, std::uint8_t layer) {
  Guard guard(mutex());
  std::erase(cameras, camera);  // listed again under its new layer
  for (auto it = cameras.begin(); it != cameras.end();) {
    if ((*it)->cameraLayer == layer) {
      release(*it);
      if (currentCamera == *it) currentCamera = camera;  // the newcomer takes the dropped camera's place
      it = cameras.erase(it);
    } else {
      ++it;
    }
  }
  camera->cameraLayer = layer;
  camera->registry_ = this;
  cameras.push_back(camera);
}

void sCamera::remove(tCamera* camera) {
  Guard guard(mutex());
  const auto it = std::find(cameras.begin(), cameras.end(), camera);
  if (it == cameras.end()) return;
  release(camera);
  cameras.erase(it);
  if (cameras.empty()) {
    defaultLayer = 0;
    currentCamera = nullptr;
    return;
  }
  if (defaultLayer == camera->cameraLayer) defaultLayer = cameras.front()->cameraLayer;
  if (currentCamera == camera) currentCamera = cameras.front();
}

tCamera* sCamera::findCamera(std::uint32_t mask) const {
  for (tCamera* camera : cameras) {
    const bool fits =
        mask == 0 ? camera->cameraLayer == defaultLayer : ((mask >> camera->cameraLayer) & 1u) != 0;
    if (fits) return camera;
  }
  return nullptr;
}

const Matrix& sCamera::getViewProj(bool screen) {
  if (screen) {
    if (screenDirty != 0) {
      ScreenOrtho(screenMatrix, matrixWidth, matrixHeight);
      screenDirty = 0;
    }
    return screenMatrix;
  }
  return currentCamera != nullptr ? currentCamera->getViewProj() : identity_;
}

void sCamera::setScreenSize(ScreenSize screen) {
  matrixWidth = std::uint16_t(screen.width);
  matrixHeight = std::uint16_t(screen.height);
  screenDirty = 1;
}

}  // namespace Ov
