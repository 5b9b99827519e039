#pragma once

// Values that move from a start to an end over a duration along one of eight curves, once, repeating or
// back and forth. Every curve is a blend of the two ends, out = b + (a - b) * w, with w the start's
// weight at the elapsed time, so one template serves every value type that can be added, subtracted
// and scaled by a float (floats here; vectors and colours where they are defined). A type whose values
// saturate (colours) blends and scales through its own EasingBlend and EasingScaled, found by argument
// type.

#include <cmath>
#include <cstdint>
#include <utility>

#include "effects/runtime/core/unit_pow.h"

namespace Ov {

template <class T>
T EasingBlend(const T& a, const T& b, float w) {
  return b + (a - b) * w;
}
template <class T>
T EasingScaled(const T& value, float k) {
  return value * k;
}

class cEasingBase {
 public:
  enum Loop : std::uint8_t { kInactive = 0, kOnce = 1, kRepeat = 2, kBackAndForth = 3 };
  enum Mode : std::uint8_t {
    kLinear = 0,
    kPowerIn = 1,
    kPowerOut = 2,
    kAccelerateCruiseDecelerate = 3,
    kBezier = 4,
    kBack = 5,
    kElastic = 6,
    kBounce = 7,
  };
  enum Variant : std::uint8_t { kIn = 0, kOut = 1, kInOut = 2 };

  // Starts the curve at elapsed 0. For back, elastic and bounce, param picks the variant: negative in,
  // positive out, zero in-out; the other modes keep it as their float parameter.
  void set(std::uint8_t loopKind, std::uint8_t curveMode, float param, float curveDuration);

  // The variant of back, elastic and bounce: the low byte of curveParam's 32 bits.
  std::uint8_t variant() const;

  // The start value's weight at `elapsed`; false for an unknown mode, which leaves the output as it is.
  // The ends and the linear and power curves are worked out here, where a track's step inlines them.
  bool startWeight(float* weight) const {
    if (mode <= kPowerOut && insideDuration()) {
      *weight = simpleWeight();
      return true;
    }
    return otherWeight(weight);
  }

  std::uint8_t loop = kInactive;
  std::uint8_t mode = kLinear;
  float curveParam = 2.0f;  // for back, elastic and bounce it holds the variant byte in its bits
  float elapsed = 0.0f;
  float duration = 0.0f;

  // advance()'s bookkeeping before the value: mode 3 takes at least half the duration to accelerate.
  void prepareStep() {
    if (mode == kAccelerateCruiseDecelerate) raiseAccelerationTime();
  }

 protected:
  cEasingBase() = default;
  ~cEasingBase() = default;
  // Where the linear and power curves are worked out inline: a real duration not yet reached (false
  // for NaN too, which the general path answers).
  bool insideDuration() const { return duration >= 0.00001f && elapsed < duration; }

  // The start's weight of curves 0 to 2 inside the duration: linear (d - e) / d; power in 1 - t^p at
  // t = e / d, power out r^p at r = (d - e) / d. One quotient serves all three.
  float simpleWeight() const {
    const float d = duration;
    const float e = elapsed;
    const bool in = mode == kPowerIn;
    const float q = (in ? e : d - e) / d;
    if (mode == kLinear) return q;
    const float power = PowUnit(q, curveParam);
    return in ? 1.0f - power : power;
  }

  // startWeight() at the ends and for curves 3 to 7 (and unknown modes).
  bool otherWeight(float* weight) const;

  // advance() of a track whose values are `current`, `from` and `to`: writes the value at the current
  // time, then moves the time on.
  template <class T>
  void advanceValues(T& current, T& from, T& to, float dt) {
    if (loop == kInactive) return;
    if (mode <= kPowerOut && insideDuration()) [[likely]] {
      current = EasingBlend(from, to, simpleWeight());
    } else {
      prepareStep();
      float w;
      if (otherWeight(&w)) current = EasingBlend(from, to, w);
    }
    passTime(current, from, to, dt);
  }

  // advance()'s bookkeeping after the value: moves the time on and applies the end of a pass.
  template <class T>
  void passTime(T& current, T& from, T& to, float dt) {
    elapsed += dt;
    if (!(elapsed <= duration)) [[unlikely]] {  // past the end, or NaN
      switch (endPass()) {
        case kOnce: current = to; break;
        case kBackAndForth: std::swap(from, to); break;
        default: break;
      }
    }
  }

 private:
  void raiseAccelerationTime();
  Loop endPass();
};

// set() in the argument order the effect kinds use.
inline void SetEasing(cEasingBase& easing, float duration, std::uint8_t loop, std::uint8_t curve,
                      float shape) {
  easing.set(loop, curve, shape, duration);
}

// The curve parameter a stored shape byte stands for: curve 3 byte x 8/255 (-1 for byte 0); curve 4
// byte / 255; curves 5 to 7 -1 for byte 0, 1 for byte 1, 0 (in-out) otherwise; other curves byte x 8/255.
float ShapeFromByte(std::uint8_t shape, std::uint8_t curve);

// Final: the kinds step many tracks a frame, and calls on a known track type then go direct.
template <class T>
class cEasing final : public cEasingBase {
 public:
  virtual ~cEasing() = default;

  // Writes the value at the current time, then moves the time on; so after a step currentValue holds
  // the value before it, and a once-easing ends exactly on toValue.
  virtual void advance(float dt) { advanceValues(currentValue, fromValue, toValue, dt); }

  virtual void scale(float k) {
    currentValue = EasingScaled(currentValue, k);
    fromValue = EasingScaled(fromValue, k);
    toValue = EasingScaled(toValue, k);
  }

  void calc(T* out, const T* a, const T* b) const {
    float w;
    if (startWeight(&w)) *out = EasingBlend(*a, *b, w);
  }

  // Arms the track from `from` to `to`; when they are equal it stays inactive and never moves. Either
  // way it starts on `from`.
  void setTrack(float trackDuration, std::uint8_t loopKind, std::uint8_t curve, float shape, const T& from,
                const T& to) {
    if (from == to) {
      loop = kInactive;
    } else {
      SetEasing(*this, trackDuration, loopKind, curve, shape);
    }
    currentValue = fromValue = from;
    toValue = to;
  }

  T currentValue{};
  T fromValue{};
  T toValue{};
};

// The value of a once-track from `from` to `to` along `curve` at `time` of `duration`, evaluated without
// keeping a track: the kinds' progress values.
float EaseOnce(std::uint8_t curve, float duration, float time, float shape, float from, float to);

}  // namespace Ov
