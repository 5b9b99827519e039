#include "effects/kinds/emitter/eft_prim_base.h"

#include "effects/kinds/emitter/eft_emit_base.h"

namespace Ov {

void cEftPrimBase::bind(tEftEmitBase* owner, const cEftParam& block) {
  emitter = owner;
  instance = nullptr;
  phase = kIdle;
  const auto life = static_cast<std::uint16_t>(owner->fadeIn + owner->keep + owner->fadeOut);
  for (int i = 0; i < 3; ++i) InitSlot(slots[i], block.slots[i], life);
}

bool cEftPrimBase::spawn(cEftInsBase* at) {
  if (inUse()) return false;
  reset();
  begin(at);
  startSlots(emitter->slotStarts);
  return true;
}

void cEftPrimBase::update() {
  if (!inUse()) return;
  const float d = emitter->getDelta();
  for (cEftTexSlotState& slot : slots) AdvanceSlot(slot, d);
  stepLife(d);
}

}  // namespace Ov
