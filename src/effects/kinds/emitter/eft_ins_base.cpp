#include "effects/kinds/emitter/eft_ins_base.h"

#include <algorithm>

#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/emitter/eft_emit_base.h"
#include "effects/runtime/core/random_pool.h"

namespace Ov {

cEftInsBase::cEftInsBase(tEftEmitBase* owner, cEftGroup* target)
    : emitter(owner),
      group(target),
      delayLeft(static_cast<float>(owner->getEmitParam().instanceDelay)),
      interval(static_cast<std::uint8_t>(
          RandomInt(owner->getEmitParam().intervalMin, owner->getEmitParam().intervalMax))) {}

cEftInsBase::~cEftInsBase() {
  if (group && group != emitter->group) group->removeTask(emitter);
}

bool cEftInsBase::followsParent() const { return group && group->attachment.hasParent(); }

void cEftInsBase::updateMatrix() {
  static const cAttachmentRot kNowhere;
  emitter->calcMatrix(matrix, group ? group->attachment : kNowhere, matrixReady, this);
  matrixReady = 1;
}

bool cEftInsBase::step() {
  const float d = emitter->getDelta();
  delayLeft -= d;
  if (phase < kEmitting && delayLeft <= 0.0f) phase = kEmitting;
  if (emitter->isIdle() || phase == kWaiting) return true;
  age += d;
  const std::int32_t life = emitter->emissionLife();
  const bool keep = life < 0 || life >= static_cast<std::int32_t>(age);
  if (followsParent()) updateMatrix();
  return keep;
}

void cEftInsBase::emissionStep() {
  if (phase == kWaiting) return;
  const bool first = emitClock < 0.00001f;
  if (!first) {
    const std::int16_t duration = emitter->emitDuration;
    if ((duration >= 0 && static_cast<std::int32_t>(age) >= duration) || phase > kEmitting) return;
  }
  const auto before = static_cast<std::int64_t>(emitClock);
  emitClock += emitter->getDelta();
  const auto after = static_cast<std::int64_t>(emitClock);
  if (!first && (after <= before || after % std::max<std::uint8_t>(interval, 1) != 0)) return;
  emitter->emit(this);
  const cEftEmitPart& part = emitter->getEmitParam();
  interval = static_cast<std::uint8_t>(RandomInt(part.intervalMin, part.intervalMax));
}

}  // namespace Ov
