#include "effects/kinds/trail/trail_drawing.h"

#include <algorithm>

#include "effects/kinds/play/effect.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

Vec3 CurrentViewDir() {
  const sCamera* cameras = sCamera::Instance();
  const tCamera* camera = cameras ? cameras->currentCamera : nullptr;
  return camera ? camera->getViewDir() : Vec3(0.0f, 0.0f, 1.0f);
}

Vec2 ScreenPixel(const tEftBase& task, const Vec3& p) {
  const sGraphics* graphics = sGraphics::Instance();
  const float width = graphics && graphics->screenWidth ? float(graphics->screenWidth) : 1920.0f;
  const float height = graphics && graphics->screenHeight ? float(graphics->screenHeight) : 1080.0f;
  const Vec2 at = task.screenPosition(p);
  return {at.x * width, at.y * height};
}

TrailForm ChooseTrailForm(const cEftParam& block, bool distortionFlag) {
  const std::uint32_t base = block.slots[0].textureId;
  if (distortionFlag && base >= 3) return TrailForm::kDistortion;
  if (block.slots[1].textureId != 0 || block.slots[2].textureId != 0) return TrailForm::kMultiTexture;
  return base == 0 ? TrailForm::kPlain : base <= 2 ? TrailForm::kScreen : TrailForm::kTextured;
}

cGraphicsResources* DrawResources() {
  const sEffect* effect = sEffect::Instance();
  return effect && sGraphics::Instance() ? effect->graphics() : nullptr;
}

}  // namespace Ov
