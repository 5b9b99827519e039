#pragma once

// Stopwatches on the monotonic clock: the scheduler keeps one per layer and phase, the effect renderers
// time their draws into a fourth. A frame's milliseconds and items add up until fold() moves them into
// an eight-frame history.

#include <cstdint>

namespace Ov {

class cPerformanceCounterBase {
 public:
  static constexpr int kHistory = 8;

  void start();
  // Adds n items and the milliseconds since start() to the current frame.
  void end(std::uint16_t n);
  // Ends the frame: the history moves by one, the mean is taken, and after the warm-up the peak rises.
  void fold();

  std::uint8_t warmUp = 60;  // frames with work to pass before peaks count
  std::uint16_t items = 0;
  std::uint16_t lastItems = 0;
  float averageMs = 0.0f;
  float peakMs = 0.0f;
  float frameMs = 0.0f;
  float historyMs[kHistory] = {};  // newest first
  std::int64_t startTicks = 0;     // nanoseconds of the monotonic clock
};

// Times its own lifetime into a stopwatch as `count` items.
class cScopedPerformance {
 public:
  explicit cScopedPerformance(cPerformanceCounterBase& counter, std::uint16_t count = 1)
      : counter_(counter), count_(count) {
    counter_.start();
  }
  ~cScopedPerformance() { counter_.end(count_); }
  cScopedPerformance(const cScopedPerformance&) = delete;
  cScopedPerformance& operator=(const cScopedPerformance&) = delete;

 private:
  cPerformanceCounterBase& counter_;
  std::uint16_t count_;
};

}  // namespace Ov
