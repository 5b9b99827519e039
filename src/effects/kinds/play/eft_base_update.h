#pragma once

// tEftBase's update, timeline step, fade and camera range test, inline: eft_base.cpp defines the calls
// with them, and a final kind whose update runs for many tasks a frame includes this to have them in
// its own update.

#include <algorithm>
#include <cmath>

#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/tex_slot_state.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

[[gnu::always_inline]] inline void tEftBase::advanceTime() {
  const float d = delta;
  delayLeft -= d;
  if (delayLeft > 0.0f) return;
  age += d;
  ++frames;
  if (!(phase == kKeep && keep < 0)) time += d;
  if (isEmitter()) return;
  if (phase < kFadeOut) {
    phase = kFadeIn;
    if (time < fadeIn) return;
    phase = kKeep;
    if (keep < 0 || time < fadeIn + keep) return;
  }
  phase = kFadeOut;
  if (time >= fadeIn + std::max<std::int16_t>(keep, 0) + fadeOut) phase = kDone;
}

[[gnu::always_inline]] inline bool tEftBase::updateInline() {
  const sEffect* effect = sEffect::Instance();
  // postUpdate registers a draw with the graphics' hook (and the particles draw their emitters for
  // debugging): without either it has nothing to do this frame.
  const sGraphics* graphics = sGraphics::Instance();
  postQuiet = !(graphics && graphics->drawHook) && !(effect && effect->debugEmitters);
  cEftGroup* const owner = group;
  delta *= (effect ? effect->timeScale : 1.0f) * (owner ? owner->speed : 1.0f);
  frameFlags = 0;
  if (owner) {
    if (owner->onTaskUpdate) owner->onTaskUpdate(this);
    frameFlags |= std::uint8_t(owner->flags());
    groupCameraMask = owner->header.cameraMask;
  } else {
    groupCameraMask = 0;
  }
  if (frameFlags & (kFinish | kStopRequest)) {
    if (frameFlags & kFinish)
      phase = kDone;
    else
      stop();
  }
  // Each return answers from what it knows: a done task is not waiting, and nothing below pauses.
  if (frameFlags & kPaused) return false;
  if (phase == kDone) return !(delta < kMinDelta);
  advanceTime();
  // isIdle without the call: paused frames have returned above.
  const float d = delta;
  if (d < kMinDelta || phase == kWaiting) return false;
  // Most slots show no texture and stay as they are (AdvanceSlot): the block says so without a look at
  // the slot's own state.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (param.slots[i].textureId >= 3) AdvanceSlot(slots[i], d);
  }
  return true;
}

[[gnu::always_inline]] inline void tEftBase::updateFadeInline() {
  switch (phase) {
    case kFadeIn: fade = fadeIn < 1 ? 1.0f : time / fadeIn; break;
    case kKeep: fade = 1.0f; break;
    case kFadeOut:
      fade = fadeOut < 1 ? 0.0f : 1.0f - (time - fadeIn - std::max<std::int16_t>(keep, 0)) / fadeOut;
      break;
    case kDone: end(); break;
    default: break;
  }
}

inline bool tEftBase::placementStays(const cAttachmentRot& at, std::uint8_t ready) const {
  return ready == kPlacedAlone && !at.hasParent() && std::fabs(param.forceFactor) < kMinDelta;
}

[[gnu::always_inline]] inline void tEftBase::calcMatrixInline(Matrix& out, const cAttachmentRot& at,
                                                              std::uint8_t& ready) {
  if (placementStays(at, ready)) return;
  calcMatrix(out, at, ready, nullptr);
}

inline bool tEftBase::isBeyondCameraRangeInline(const Vec3& a, const Vec3& b) const {
  const sCamera* cameras = sCamera::Instance();
  const tCamera* camera = cameras ? cameras->findCamera(group ? group->header.cameraMask : 0) : nullptr;
  return camera && (a - b).length() >= camera->rangeDistance;
}

}  // namespace Ov
