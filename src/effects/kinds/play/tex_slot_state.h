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
// Moves the slot on by d frames; slots of texture ids 0, 1 and 2 (none and the screen picture) stay.
void AdvanceSlot(cEftTexSlotState& state, float d);

}  // namespace Ov
