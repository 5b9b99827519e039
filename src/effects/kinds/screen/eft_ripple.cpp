#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/screen/eft_ripple.h"

#include <algorithm>

#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/screen/screen_draw.h"
#include "effects/kinds/screen/screen_programs.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/scoped_map_cb.h"
#include "effects/runtime/math/screen_projection.h"

namespace Ov {
namespace {

constexpr float kMinDelta = 0.00001f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kOuterRing = 1.1f;

// The offset of a ring vertex in its plane, from s = R sin(angle) and c = R cos(angle). Planes past 6
// lie as plane 1 does.
Vec3 PlaneOffset(std::uint8_t plane, float s, float c) {
  switch (plane) {
    case 2: return {s, 0.0f, c};
    case 3: return {c, s, 0.0f};
    case 4: return {0.0f, s, c};
    case 5: return {c, 0.0f, s};
    case 6: return {0.0f, c, s};
    default: return {s, c, 0.0f};
  }
}

}  // namespace

tEftRipple::tEftRipple(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner), part(KindPart<cEftRipplePart>(block)) {
  const std::uint8_t n = ringVertices();
  vertexCount = std::uint16_t(2 * n + 1);
  indexCount = std::uint16_t(9 * n - 3);
  const sEffect* effect = sEffect::Instance();
  if (effect == nullptr || effect->graphics() == nullptr) return;
  const std::vector<std::uint16_t> indices = RingIndices(n);
  indexBuffer = Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices.data(),
                                              std::uint32_t(indices.size() * sizeof(std::uint16_t)));
}

tEftRipple::~tEftRipple() { indexBuffer.reset(); }

std::uint8_t tEftRipple::ringVertices() const {
  return std::clamp(part.ringVertices, cEftRipplePart::kMinRing, cEftRipplePart::kMaxRing);
}

std::vector<std::uint16_t> tEftRipple::RingIndices(std::uint8_t n) {
  std::vector<std::uint16_t> indices;
  indices.reserve(9u * n - 3u);
  for (int b = 1; b < n; ++b)
    for (int index : {0, b, b + 1}) indices.push_back(std::uint16_t(index));
  for (int i = 0; i < n; ++i) {
    const int e = i == n - 1 ? 1 : i + 2;
    for (int index : {i + 1, n + i + 1, n + e, n + e, e, i + 1}) indices.push_back(std::uint16_t(index));
  }
  return indices;
}

void tEftRipple::update() {
  tEftBase::update();
  if (getDelta() < kMinDelta || (frameFlags & kPaused) || phase == kWaiting) return;
  wavePhase += part.phaseStep * getDelta();
  if (group) calcMatrix(localMatrix, group->attachment, matrixReady, nullptr);
  updateFade();
}

float tEftRipple::curve(float start, float middle, float end, std::uint8_t curve, std::uint8_t shape) const {
  const auto life = std::int16_t(fadeIn + keep + fadeOut);
  const float e = EaseOnce(curve, float(life), time, ShapeFromByte(shape, curve), 0.0f, 1.0f);
  return e < 0.5f ? start + (middle - start) * 2.0f * e : middle + (end - middle) * 2.0f * (e - 0.5f);
}

float tEftRipple::amplitude() const {
  return curve(part.amplitudeStart, part.amplitudeMiddle, part.amplitudeEnd, part.amplitudeCurve,
               part.amplitudeShape);
}

float tEftRipple::frequency() const {
  return curve(part.frequencyStart, part.frequencyMiddle, part.frequencyEnd, part.frequencyCurve,
               part.frequencyShape);
}

float tEftRipple::radius() const {
  const auto life = std::int16_t(fadeIn + keep + fadeOut);
  float r = part.radiusStart;
  // A life of no frames has reached its end.
  if (keep >= 0) r += (part.radiusEnd - part.radiusStart) * (life > 0 ? time / float(life) : 1.0f);
  return r * (group ? group->header.scale : 1.0f);
}

bool tEftRipple::writeVertices(VertexPositionColorUv* out) const {
  const sCamera* cameras = sCamera::Instance();
  const tCamera* camera = cameras ? cameras->currentCamera : nullptr;
  if (camera == nullptr) return false;
  const cScreenExtent screen = ScreenExtent();
  const float kU = 2.0f - param.slots[0].factorA;
  const float kV = 2.0f - param.slots[0].factorB;
  const Vec3 center = localMatrix.translation();
  const Vec2 s = screenPosition(center);
  auto pictureAt = [&](VertexPositionColorUv& v) {
    const Vec3 p = ProjectToScreen(v.position, camera->viewport.width, camera->viewport.height,
                                   camera->projection, camera->view);
    v.u = s.x + (p.x / screen.width - s.x) * kU;
    v.v = s.y + (p.y / screen.height - s.y) * kV;
  };
  const VertexColor inner(FadedColor(*this, part.ringColor, fade));
  const VertexColor outer(FadedColor(*this, part.ringColor, 0.0f));
  out[0] = {center, VertexColor(FadedColor(*this, part.centerColor, fade)), s.x, s.y};
  const std::uint8_t n = ringVertices();
  const float r = radius();
  const Matrix& turn = part.plane == 0 ? camera->cameraWorld : localMatrix;
  const float step = kTwoPi / float(n - 1);
  for (int i = 1; i <= n; ++i) {
    const float angle = float(i - 1) * step;
    const Vec3 offset = PlaneOffset(part.plane, r * std::sin(angle), r * std::cos(angle));
    out[i] = {center + offset.transformNormal(turn), inner};
    out[n + i] = {center + (offset * kOuterRing).transformNormal(turn), outer};
    pictureAt(out[i]);
    pictureAt(out[n + i]);
  }
  return true;
}

void tEftRipple::render() {
  const cTaskDrawTiming timing(*this);
  const std::uint32_t id = param.slots[0].textureId;
  if (id != kScreenTextureFB && id != kScreenTextureRS) return;
  sEffect* effect = sEffect::Instance();
  sGraphics* graphics = sGraphics::Instance();
  if (effect == nullptr || graphics == nullptr || !effect->shaders[kRippleShaderSlot]) return;
  cGraphicsResources& resources = graphics->resources();
  {
    cScopedMapTempVB<kFormatPositionColorUv> map(resources, vertexCount);
    if (map.data() == nullptr || !writeVertices(map.data<VertexPositionColorUv>())) return;
  }
  graphics->useShader(effect->shaders[kRippleShaderSlot].get(), param.blendMode);
  float aspect = 1.0f;
  const Halvex::CFileTexture* base = textures[kBaseTexture];
  if (base != nullptr && base->texture && base->texture->height != 0) {
    aspect = float(base->texture->width) / float(base->texture->height);
    graphics->setTexture(base, 0);
  }
  {
    cScopedMapCB<cbRipple> constants(effect->constantBuffers[kRippleConstantSlot].get());
    sCamera* cameras = sCamera::Instance();
    const Matrix viewProj = cameras != nullptr ? cameras->getViewProj(false) : Matrix::Identity();
    std::memcpy(constants->mWvpXf, viewProj.m, sizeof constants->mWvpXf);
    constants->mAmplitude = amplitude();
    constants->mFrequency = frequency();
    constants->mPhase = wavePhase;
    constants->mAspect = aspect;
    const Vec2 center = screenPosition(localMatrix.translation());
    constants->mCenter[0] = center.x;
    constants->mCenter[1] = center.y;
  }
  graphics->bindIndices(indexBuffer.get());
  graphics->draw(indexCount, 2);
}

}  // namespace Ov
