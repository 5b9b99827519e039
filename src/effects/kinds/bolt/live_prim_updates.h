#pragma once

// Where the spark kinds update their live primitives. An emitter with few of them updates them at the
// end of its own update job, which runs beside every other task's, and leaves the sequential phase only
// the retiring (a null primJob); one with more than a range job's worth hands them to range jobs in the
// sequential phase, as the emitter framework does.
//
// An emitter whose whole pool fits one range job always has few, and retires in its update job too,
// right after the update while the primitives are in that core's cache: its sequential update then has
// nothing to do and says so, and the scheduler no longer calls it. A sequential pass over such emitters
// read each one's lines on the calling thread, away from the worker that keeps them, and added a second
// batch to every frame for a few nanoseconds of work each.

#include <cmath>
#include <cstdint>

#include "effects/kinds/emitter/eft_emit_base.h"
#include "effects/kinds/play/tex_slot_state.h"

namespace Ov {

inline bool RetiresInUpdate(std::uint32_t poolCount) { return poolCount <= tEftEmitBase::kPrimsPerJob; }

inline void UpdateLivePrims(tEftEmitBase& emitter, tEftEmitBase::PrimJob job, bool retires) {
  const auto count = static_cast<std::uint32_t>(emitter.live.size());
  const bool few = !emitter.isIdle() && count <= tEftEmitBase::kPrimsPerJob;
  emitter.primJob = few ? nullptr : job;
  if (few && count > 0) job(emitter.live.data(), count);
  // The base's sequential update without primitive jobs: one pass counts and retires, then the phase.
  if (few && retires) emitter.tEftEmitBase::updateSequential();
}

// Which texture slots of a block a live primitive's step advances, bit i for slot i: the textured ones,
// less the idle ones (SlotStepKeeps) at a finite delta. An idle slot's state then stays out of the
// update's working set.
struct SlotSteps {
  std::uint8_t textured = 0;
  std::uint8_t idle = 0;

  std::uint8_t moving(float d) const { return std::isfinite(d) ? textured & ~idle : textured; }
};

inline SlotSteps SlotStepsOf(const cEftParam& block) {
  SlotSteps steps;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto bit = std::uint8_t(1u << i);
    if (block.slots[i].textureId >= 3) steps.textured |= bit;
    if (SlotStepKeeps(block.slots[i])) steps.idle |= bit;
  }
  return steps;
}

// The base step of a live primitive (cEftPrimBase::update after its in-use test) by d frames, with the
// slots `steps` moves at d advanced.
inline void StepLivePrim(cEftPrimBase& prim, SlotSteps steps, float d) {
  const std::uint8_t moving = steps.moving(d);
  for (std::size_t i = 0; i < prim.slots.size(); ++i) {
    if (moving & (1u << i)) AdvanceSlot(prim.slots[i], d);
  }
  prim.stepLife(d);
}

// The sequential update of an emitter that retires in its update job (RetiresInUpdate): none.
inline void UpdateSequentialAfterRetiring(tEftEmitBase& emitter, bool retires) {
  if (retires) {
    emitter.Task::updateSequential();
  } else {
    emitter.tEftEmitBase::updateSequential();
  }
}

}  // namespace Ov
