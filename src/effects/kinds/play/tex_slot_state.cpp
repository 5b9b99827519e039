#include "effects/kinds/play/tex_slot_state.h"

#include <bit>
#include <cmath>

#include "effects/runtime/core/random_pool.h"

namespace Ov {
namespace {

constexpr float kThresholdUnit = 0.007874016f;  // 1/127

}  // namespace

void InitSlot(cEftTexSlotState& state, const cEftTexSlotParam& slot, std::uint16_t life) {
  state.param = &slot;
  state.u = slot.u;
  state.v = slot.v;
  const bool randomU = std::fabs(state.u) >= 1.0f;
  const bool randomV = std::fabs(state.v) >= 1.0f;
  // Columns and rows are at least 1: the definition reader clamps them.
  const int cells = slot.columns * slot.rows;
  std::uint8_t startCell = 0;
  if (slot.animMode != cTexAnm::kScroll) {
    if (randomU) state.u = 0.0f;
    if (randomV) state.v = 0.0f;
    if (randomU || randomV) startCell = static_cast<std::uint8_t>(RandomInt(0, cells - 1));
  } else {
    if (randomU) state.u = RandomFloat(0.0f, 1.0f);
    if (randomV) state.v = RandomFloat(0.0f, 1.0f);
  }
  const std::uint8_t framesPerCell =
      slot.fitToLife ? static_cast<std::uint8_t>(std::max(1, life / std::max(cells, 1))) : slot.framesPerCell;
  const float origin[2] = {state.u, state.v};
  const float cellSize[2] = {slot.uScale, slot.vScale};
  state.anim.init(slot.animMode, origin, cellSize, slot.columns, slot.rows, framesPerCell, startCell);
  const float from = slot.thresholdFrom * kThresholdUnit;
  const float to = slot.thresholdTo * kThresholdUnit;
  state.threshold.setTrack(life, cEasingBase::kOnce, slot.thresholdCurve,
                           ShapeFromByte(slot.thresholdShape, slot.thresholdCurve), from, to);
}

void cSlotStart::prepare(const cEftTexSlotParam& slot) {
  param_ = &slot;
  // Random starts (magnitude 1 or more), a random cell order and frames per cell fitted to the life
  // differ from one start to the next.
  fixed_ = std::fabs(slot.u) < 1.0f && std::fabs(slot.v) < 1.0f && slot.animMode != cTexAnm::kRandom &&
           !slot.fitToLife;
  thresholdFrom_ = slot.thresholdFrom * kThresholdUnit;
  thresholdTo_ = slot.thresholdTo * kThresholdUnit;
  still_ = fixed_ && thresholdFrom_ == thresholdTo_;
  if (!fixed_) return;
  cEftTexSlotState state;
  InitSlot(state, slot, 0);
  u_ = state.u, v_ = state.v;
  anim_ = state.anim;
  thresholdShape_ = ShapeFromByte(slot.thresholdShape, slot.thresholdCurve);
}

void cSlotStart::startWithLife(cEftTexSlotState& state, std::uint16_t life) const {
  if (!fixed_ || state.param != param_) {
    InitSlot(state, *state.param, life);
    return;
  }
  const cEftTexSlotParam& slot = *param_;
  state.u = u_;
  state.v = v_;
  state.anim = anim_;
  state.threshold.setTrack(life, cEasingBase::kOnce, slot.thresholdCurve, thresholdShape_, thresholdFrom_,
                           thresholdTo_);
}

void AdvanceSlot(cEftTexSlotState& state, float d) {
  const cEftTexSlotParam& slot = *state.param;
  if (slot.textureId < 3) return;
  cTexAnm& anim = state.anim;
  if (slot.animMode != cTexAnm::kScroll) {
    if (anim.framesPerCell > 0) {
      anim.stepAccumulator += d / anim.framesPerCell;
      if (anim.stepAccumulator >= 1.0f) {
        anim.stepAccumulator -= 1.0f;
        anim.next();
      } else if (anim.stepAccumulator < 0.0f) {
        anim.stepAccumulator += 1.0f;
        anim.next();
      }
      const int columns = anim.columns > 0 ? anim.columns : 1;
      state.u = anim.originU + static_cast<float>(anim.currentCell % columns) * anim.cellWidth;
      state.v = anim.originV + static_cast<float>(anim.currentCell / columns) * anim.cellHeight;
    }
  } else {
    state.u += slot.uSpeed * d;
    state.v += slot.vSpeed * d;
  }
  state.threshold.advance(d);
}

bool SlotStepKeeps(const cEftTexSlotParam& slot) {
  auto keeps = [](float start) {
    return std::bit_cast<std::uint32_t>(start) != 0x80000000u && !std::isnan(start);
  };
  return slot.animMode == cTexAnm::kScroll && slot.uSpeed == 0.0f && slot.vSpeed == 0.0f && keeps(slot.u) &&
         keeps(slot.v) && slot.thresholdFrom == slot.thresholdTo;
}

}  // namespace Ov
