#pragma once

// One primitive of an emitter's pool (one particle, trail, arc or spark). It cycles idle -> fade-in ->
// keep -> fade-out -> idle and is never freed before its emitter. Its update runs in a scheduler job
// and touches only the primitive.

#include <array>
#include <cstdint>

#include "effects/kinds/play/tex_slot_state.h"
#include "effects/runtime/core/object.h"

namespace Ov {

class cEftInsBase;
class tEftEmitBase;
struct cEftParam;

class cEftPrimBase : public Object {
 public:
  static constexpr std::uint8_t kIdle = 255;

  // The kind draws the primitive's times (fadeIn, keep, fadeOut, total) for a launch.
  virtual void reset() = 0;
  // Belongs to `owner`, idle, its slots started for the owner's whole life.
  virtual void bind(tEftEmitBase* owner, const cEftParam& block);
  // Launches at `at` unless it is in use.
  virtual bool spawn(cEftInsBase* at);
  // The base step the kinds' primitive jobs run first.
  virtual void update();
  virtual std::uint16_t poolIndex() const = 0;

  bool inUse() const { return phase != kIdle && phase != 4; }

  tEftEmitBase* emitter = nullptr;
  cEftInsBase* instance = nullptr;
  std::uint8_t phase = kIdle;
  float time = 0.0f;
  float age = 0.0f;
  std::int16_t fadeIn = 0;
  std::int16_t keep = 0;
  std::int16_t fadeOut = 0;
  std::uint16_t total = 0;
  float fade = 1.0f;
  std::array<cEftTexSlotState, 3> slots;
};

}  // namespace Ov
