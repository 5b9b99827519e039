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
  // The base step the kinds' primitive jobs run first: the texture slots, then stepLife.
  virtual void update();
  // The life part of the base step (age, time, phase and fade) by d frames; inline, as the kinds' jobs
  // run it for every live primitive.
  void stepLife(float d) { StepLife(*this, d); }
  // stepLife on any state with the life fields (a kind may keep them apart from the record).
  template <class State>
  [[gnu::always_inline]] static void StepLife(State& s, float d) {
    s.age += d;
    if (!(s.phase == 2 && s.keep < 0)) s.time += d;
    const std::int16_t kept = s.keep > 0 ? s.keep : std::int16_t(0);
    if (s.phase < 3) {
      s.phase = 1;
      if (s.time < s.fadeIn) {
        s.fade = s.fadeIn <= 0 ? 1.0f : s.time / s.fadeIn;
        return;
      }
      s.phase = 2;
      if (s.keep < 0 || s.time < s.fadeIn + s.keep) {
        s.fade = 1.0f;
        return;
      }
    }
    s.phase = 3;
    if (s.time >= s.fadeIn + kept + s.fadeOut) {
      s.phase = kIdle;  // done, and back in the pool at once
      return;
    }
    s.fade = s.fadeOut <= 0 ? 0.0f : 1.0f - (s.time - s.fadeIn - kept) / s.fadeOut;
  }
  virtual std::uint16_t poolIndex() const = 0;

  bool inUse() const { return phase != kIdle && phase != 4; }

 protected:
  // The rest of spawn once reset drew the times, inline for kinds that launch without the call to
  // spawn: the launch's fields, then the texture slots' starts.
  void begin(cEftInsBase* at) {
    instance = at;
    phase = 1;
    fade = 1.0f;
    time = 0.0f;
    age = 0.0f;
  }
  void startSlots(const std::array<cSlotStart, 3>& starts) {
    for (int i = 0; i < 3; ++i) starts[i].start(slots[i], total);
  }

 public:
  // The texture slots come first: the fields a frame's step and the retiring read (emitter to fade) then
  // end the base, next to the ones a kind declares first, and may share their cache lines.
  std::array<cEftTexSlotState, 3> slots;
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
};

}  // namespace Ov
