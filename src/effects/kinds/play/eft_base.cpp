#include "effects/kinds/play/eft_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/kinds/play/eft_base_update.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/scoped_map_cb.h"
#include "effects/runtime/math/screen_projection.h"

namespace Ov {
namespace {

constexpr float kMinAngleSq = 0.00001f;
constexpr float kPi = 3.14159265f;

// Euler angles in degrees from two uniform angles, spread over +-`range` degrees.
Vec3 RandomAngles(float range) {
  const float a = RandomFloat(-kPi, kPi);
  const float b = RandomFloat(-kPi, kPi);
  return Vec3(std::cos(a), std::sin(a) * std::sin(b), -(std::sin(a) * std::cos(b))) * range;
}

Matrix RotationDeg(const Vec3& degrees) {
  Matrix m = Matrix::Identity();
  RotateMatrixDeg(m, degrees);
  return m;
}

std::uint16_t Life(std::int16_t fadeIn, std::int16_t keep, std::int16_t fadeOut) {
  return static_cast<std::uint16_t>(fadeIn + keep + fadeOut);
}

std::uint32_t CameraMaskOf(std::uint32_t groupMask) {
  const sEffect* effect = sEffect::Instance();
  if (groupMask != 0 && !(effect && effect->useDefaultLayer)) return groupMask;
  const sCamera* cameras = sCamera::Instance();
  return 1u << ((cameras ? cameras->defaultLayer : 0) & 31);
}

}  // namespace

tEftBase::tEftBase(const cEftParam& block, cEftGroup* owner)
    : param(block),
      group(owner),
      fadeIn(block.fadeIn),
      keep(block.keep),
      fadeOut(block.fadeOut),
      groupCameraMask(owner ? owner->header.cameraMask : 0),
      delayLeft(static_cast<float>(block.delay)) {
  if (const sEffect* effect = sEffect::Instance()) drawPass = effect->drawPass;
  InitSlot(slots[0], block.slots[0], 0);
  InitSlot(slots[1], block.slots[1], Life(fadeIn, keep, fadeOut));
  InitSlot(slots[2], block.slots[2], 0);
  // Every kind's update through its virtual call: a final kind may set its own run, without that call.
  updateRun = &RunUpdates<tEftBase>;
  if (group) group->tasks.push_back(this);
}

tEftBase::~tEftBase() {
  if (!group) return;
  if (group->onTaskRemoved) group->onTaskRemoved(this);
  group->removeTask(this);
}

void tEftBase::update() { (void)updateInline(); }

bool tEftBase::isIdle() const { return getDelta() < kMinDelta || (frameFlags & kPaused); }

void tEftBase::stop() {
  if (phase == kWaiting)
    phase = kDone;
  else if (phase != kDone)
    phase = kFadeOut;
}

void tEftBase::detach(cEftGroup* from) {
  if (group != from) return;
  group = nullptr;
  groupCameraMask = 0;
}

void tEftBase::updateFade() { updateFadeInline(); }

bool tEftBase::canDraw() const {
  const sEffect* effect = sEffect::Instance();
  return (state == kNew || state == kRunning) && effect && effect->drawMain && effect->drawExtra &&
         !(frameFlags & kNotDrawn);
}

std::uint32_t tEftBase::drawCameraMask() const { return CameraMaskOf(group ? group->header.cameraMask : 0); }

std::uint32_t tEftBase::registeredCameraMask() const { return CameraMaskOf(groupCameraMask); }

tCamera* tEftBase::findCamera() const {
  const sCamera* cameras = sCamera::Instance();
  return cameras ? cameras->findCamera(group ? group->header.cameraMask : 0) : nullptr;
}

void tEftBase::postUpdate() {
  if (!canDraw()) return;
  sGraphics* graphics = sGraphics::Instance();
  if (!graphics || !graphics->drawHook) return;
  const sEffect* effect = sEffect::Instance();
  const auto order = static_cast<std::uint16_t>(effect->priorityBase + param.priority);
  // Called in place, not through a copy: every drawn task of every frame comes here, and a copy of the
  // hook is a clone and a destroy through its manager. A hook does not replace itself.
  graphics->drawHook(drawPass, order, registeredCameraMask(),
                     static_cast<DrawFunction>(&tEftBase::drawCallback), this);
}

void tEftBase::drawCallback() {
  if (frames == 0) return;
  const sEffect* effect = sEffect::Instance();
  auto lookup = [&](std::uint32_t id) { return effect ? effect->lookUpTexture(id) : nullptr; };
  textures[kBaseTexture] = lookup(param.slots[0].textureId);
  textures[kMaskTexture] = lookup(param.slots[1].textureId);
  textures[kFlowTexture] = lookup(param.slots[2].textureId);
  textures[kExtraTexture] = param.slots[0].textureId == 2 ? textures[kBaseTexture]
                            : usesScreenTexture()         ? lookup(2)
                                                          : nullptr;
  render();
  textures = {};
}

std::uint8_t tEftBase::setMaterial(EftTexturing writes) {
  sGraphics* graphics = sGraphics::Instance();
  const cEftHeader* header = group ? &group->header : nullptr;
  cShadeParam shade;
  shade.intensity[0] = param.intensityR * (header ? header->colorR : 1.0f);
  shade.intensity[1] = param.intensityG * (header ? header->colorG : 1.0f);
  shade.intensity[2] = param.intensityB * (header ? header->colorB : 1.0f);
  shade.contrast = param.contrast;
  shade.uvRotBase = param.slots[0].angle;
  std::uint8_t variant;
  if (writes == EftTexturing::kMaskAndFlow && (textures[kMaskTexture] || textures[kFlowTexture])) {
    // Only the mask-and-flow layouts hold these: the other variants leave the slot tracks unread.
    shade.maskOffset = slots[1].threshold.currentValue;
    shade.flowAmplitude = param.slots[2].factorC;
    shade.uvRotMask = param.slots[1].angle;
    shade.uvRotFlow = param.slots[2].angle;
    variant = graphics->setMaterial3(param.blendMode, textures[kBaseTexture], textures[kMaskTexture],
                                     textures[kFlowTexture], isEmitter() ? 11 : 10);
  } else {
    const Halvex::CFileTexture* base = writes != EftTexturing::kNone ? textures[kBaseTexture] : nullptr;
    variant = graphics->setMaterial(param.blendMode, base, &shade);
  }
  graphics->setShaderConstants(variant, isScreenSpace(), &shade);
  return variant;
}

void tEftBase::setDirDistConstants(float angle, const float pair[2]) {
  const sEffect* effect = sEffect::Instance();
  sGraphics* graphics = sGraphics::Instance();
  if (!effect || !graphics) return;
  const Halvex::CShader* program = effect->shaders[kDistortionShaderSlot].get();
  if (!program) return;
  graphics->useShader(program, param.blendMode);
  sCamera* cameras = sCamera::Instance();
  {
    cScopedMapCB<cbDirDist> map(effect->constantBuffers[kDistortionConstantSlot].get());
    const Matrix transform = cameras ? cameras->getViewProj(isScreenSpace()) : Matrix::Identity();
    std::memcpy(map->mWvpXf, transform.m, sizeof transform.m);
    map->mUvRotOfs = angle * kDegToRad;
    const tCamera* camera = cameras ? cameras->currentCamera : nullptr;
    const Vec3 eye = camera ? camera->getViewDir() : Vec3(0.0f, 0.0f, 1.0f);
    map->mEye[0] = eye.x;
    map->mEye[1] = eye.y;
    map->mEye[2] = eye.z;
    map->mAmplitude[0] = pair[0];
    map->mAmplitude[1] = pair[1];
  }
  graphics->setTexture(textures[kExtraTexture], 0);
  graphics->setTexture(textures[kBaseTexture], 1);
}

Vec2 tEftBase::screenPosition(const Vec3& p) const {
  const sGraphics* graphics = sGraphics::Instance();
  const float width = graphics && graphics->screenWidth ? float(graphics->screenWidth) : 1920.0f;
  const float height = graphics && graphics->screenHeight ? float(graphics->screenHeight) : 1080.0f;
  const sCamera* cameras = sCamera::Instance();
  const tCamera* camera = cameras ? cameras->currentCamera : nullptr;
  if (!camera) return {};
  const Vec3 pixel =
      ProjectToScreen(p, camera->viewport.width, camera->viewport.height, camera->projection, camera->view);
  return {pixel.x / width, pixel.y / height};
}

bool tEftBase::isBeyondCameraRange(const Vec3& a, const Vec3& b) const {
  return isBeyondCameraRangeInline(a, b);
}

Vec3 tEftBase::forceOffset(float at) const {
  if (std::fabs(param.forceFactor) < kMinDelta) return {};
  const sEffect* effect = sEffect::Instance();
  if (!effect) return {};
  const float eased = EaseOnce(1, 20.0f, std::min(at, 20.0f), 2.0f, 0.0f, param.forceFactor);
  return effect->force * (eased * getDelta());
}

void tEftBase::calcMatrix(Matrix& out, const cAttachmentRot& at, std::uint8_t& ready, cEftInsBase*) {
  if (placementStays(at, ready)) return;
  const float scale = group ? group->header.scale : 1.0f;
  const Vec3 offset = param.offset * scale;
  const Vec3& rotation = param.rotation;
  if (at.hasParent()) {
    out = Matrix::Identity();
    if (param.flags & kEftRandomOrientation) {
      if (!ready) randomAngles = RandomAngles(180.0f);
      out = RotationDeg(randomAngles);
    } else if (param.flags & kEftOwnOrientation) {
      if (rotation.lengthSq() > kMinAngleSq) RotateMatrixDeg(out, rotation);
    } else {
      if (!(param.flags & kEftNoParentRotation)) out = at.getRotationMatrix();
      const Vec3 turn = rotation + at.rotation;
      if (turn.lengthSq() > kMinAngleSq) RotateMatrixDeg(out, turn);
    }
    out.setTranslation(offset.transform(at.getMatrix()));
    ready = 1;
    return;
  }
  if (!ready) {
    out = Matrix::Identity();
    if (param.flags & kEftRandomOrientation) {
      out = RotationDeg(RandomAngles(360.0f));
    } else if (!(param.flags & kEftOwnOrientation) && at.rotation.lengthSq() > kMinAngleSq) {
      out = RotationDeg(at.rotation);
    }
    out.setTranslation(at.getPosition() + offset.transformNormal(out));
    if (!(param.flags & kEftRandomOrientation)) RotateMatrixDeg(out, rotation);
  }
  out.setTranslation(out.translation() + forceOffset(age));
  ready = kPlacedAlone;
}

}  // namespace Ov
