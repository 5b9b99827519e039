#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/screen/eft_blur.h"

#include "effects/kinds/screen/screen_draw.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {
namespace {

constexpr float kMinDelta = 0.00001f;
constexpr std::uint32_t kTriangleStrip = 3;

}  // namespace

tEftBlur::tEftBlur(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner), part(KindPart<cEftBlurPart>(block)) {}

void tEftBlur::update() {
  tEftBase::update();
  if (getDelta() < kMinDelta || (frameFlags & kPaused) || phase == kWaiting) return;
  updateFade();
}

Color tEftBlur::color() const { return FadedColor(*this, part.color, fade); }

void tEftBlur::writeTint(VertexPositionColor* out) const {
  const cScreenExtent screen = ScreenExtent();
  const VertexColor c(color());
  out[0] = {{0.0f, 0.0f, 0.0f}, c};
  out[1] = {{0.0f, screen.height, 0.0f}, c};
  out[2] = {{screen.width, 0.0f, 0.0f}, c};
  out[3] = {{screen.width, screen.height, 0.0f}, c};
}

void tEftBlur::writePicture(VertexPositionColorUv* out) const {
  const cScreenExtent screen = ScreenExtent();
  const VertexColor c(color());
  const float left = -(part.reachLeft - 1.0f) * screen.width;
  const float top = -(part.reachTop - 1.0f) * screen.height;
  const float right = screen.width + (part.reachRight - 1.0f) * screen.width;
  const float bottom = screen.height + (part.reachBottom - 1.0f) * screen.height;
  out[0] = {{left, top, 0.0f}, c, 0.0f, 0.0f};
  out[1] = {{left, bottom, 0.0f}, c, 0.0f, 1.0f};
  out[2] = {{right, top, 0.0f}, c, 1.0f, 0.0f};
  out[3] = {{right, bottom, 0.0f}, c, 1.0f, 1.0f};
}

void tEftBlur::render() {
  const cTaskDrawTiming timing(*this);
  sGraphics* graphics = sGraphics::Instance();
  const std::uint32_t id = param.slots[0].textureId;
  if (graphics == nullptr || id > kScreenTextureRS) return;
  // The screen picture reaches the base slot through the texture lookup, as any texture does.
  setMaterial(EftTexturing::kBase);
  cGraphicsResources& resources = graphics->resources();
  if (id == 0) {
    cScopedMapTempVB<kFormatPositionColor> map(resources, 4);
    if (map.data() == nullptr) return;
    writeTint(map.data<VertexPositionColor>());
  } else {
    cScopedMapTempVB<kFormatPositionColorUv> map(resources, 4);
    if (map.data() == nullptr) return;
    writePicture(map.data<VertexPositionColorUv>());
  }
  graphics->drawVertices(4, kTriangleStrip);
}

}  // namespace Ov
