#pragma once

// The frame timer: the delta every task receives, in frames of 1/fps seconds. Nothing in the engine
// feeds it ticks, so the delta is 1.0 every frame; a host that wants measured frames gives it a counter
// frequency and tick readings. A delta, once worked out, is cached for the life of the timer.

#include <cstdint>

#include "effects/runtime/core/easing.h"

namespace Ov {

class sTimer {
 public:
  sTimer();
  virtual ~sTimer();
  sTimer(const sTimer&) = delete;
  sTimer& operator=(const sTimer&) = delete;

  // The live timer, or null.
  static sTimer* Instance();

  float frameDelta();
  // The frame length in seconds the delta is measured from.
  float frameSeconds();

  // Tick readings of a counter that runs at `ticksPerSecond`.
  void setFrequency(double ticksPerSecond) { frequency = ticksPerSecond; }
  void setTicks(std::int64_t previous, std::int64_t current) {
    previousTicks = previous;
    currentTicks = current;
  }

  std::int16_t fps = 60;
  std::int16_t secondFps = 60;  // kept beside fps; nothing reads it
  std::uint8_t measureTime = 1;
  cEasing<float> rateEasing;
  float fixedDelta = -1.0f;
  std::int64_t startTicks = 0;
  std::int64_t previousTicks = 0;
  std::int64_t currentTicks = 0;
  double frequency = 0.0;
  float cachedSeconds = -1.0f;
  float cachedDelta = -1.0f;
};

}  // namespace Ov
