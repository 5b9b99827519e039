#pragma once

// The running state of one texture slot of a task or primitive: the current coordinate offset, the
// cell animation and the eased mask threshold.

#include <cstdint>

#include "effects/kinds/definition/eft_param.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/math/tex_anm.h"

namespace Ov {

struct cEftTexSlotState {
  const cEftTexSlotParam* param = nullptr;
  float u = 0.0f;
  float v = 0.0f;
  cTexAnm anim;
  cEasing<float> threshold;
};

// Starts the slot for a life of `life` frames: random starts (magnitude 1 or more) become a random
// cell or a random scroll offset, frames per cell fit the life when the slot asks for it.
void InitSlot(cEftTexSlotState& state, const cEftTexSlotParam& slot, std::uint16_t life);
// A slot's start as far as the block alone decides it, worked out once for all of an emitter's
// primitives: where the start draws no random number and the life changes only the threshold's track,
// a primitive's start is a copy of the cell animation and the offsets.
class cSlotStart {
 public:
  void prepare(const cEftTexSlotParam& slot);
  // Every start of a state of this slot writes the same values (no random number, no life).
  bool still() const { return still_; }
  // InitSlot(state, *state.param, life), with the same result. Inline for the common start, a copy
  // under a threshold of equal ends (which setTrack leaves inactive whatever the life).
  void start(cEftTexSlotState& state, std::uint16_t life) const {
    if (!still_ || state.param != param_) {
      startWithLife(state, life);
      return;
    }
    state.u = u_;
    state.v = v_;
    state.anim = anim_;
    state.threshold.loop = cEasingBase::kInactive;
    state.threshold.currentValue = state.threshold.fromValue = thresholdFrom_;
    state.threshold.toValue = thresholdTo_;
  }

 private:
  void startWithLife(cEftTexSlotState& state, std::uint16_t life) const;

  const cEftTexSlotParam* param_ = nullptr;
  bool fixed_ = false;
  bool still_ = false;  // fixed, and the threshold's ends are equal
  float u_ = 0.0f;
  float v_ = 0.0f;
  cTexAnm anim_;
  float thresholdShape_ = 0.0f;
  float thresholdFrom_ = 0.0f;
  float thresholdTo_ = 0.0f;
};

// Moves the slot on by d frames; slots of texture ids 0, 1 and 2 (none and the screen picture) stay.
void AdvanceSlot(cEftTexSlotState& state, float d);
// Whether AdvanceSlot at a finite delta leaves every state this slot starts as it is: a scroll at zero
// speed under an inactive threshold, from starts that u + 0 x d gives back (not -0, which turns +0, nor
// NaN; random starts lie in [0, 1)). A step may then leave the state's lines alone.
bool SlotStepKeeps(const cEftTexSlotParam& slot);

}  // namespace Ov
