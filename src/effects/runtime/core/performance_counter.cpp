#include "effects/runtime/core/performance_counter.h"

#include <chrono>

namespace Ov {
namespace {

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void cPerformanceCounterBase::start() { startTicks = NowNanoseconds(); }

void cPerformanceCounterBase::end(std::uint16_t n) {
  items = static_cast<std::uint16_t>(items + n);
  frameMs += static_cast<float>(static_cast<double>(NowNanoseconds() - startTicks) * 1e-6);
}

void cPerformanceCounterBase::fold() {
  for (int i = kHistory - 1; i > 0; --i) historyMs[i] = historyMs[i - 1];
  historyMs[0] = frameMs;
  frameMs = 0.0f;
  float sum = 0.0f;
  for (float ms : historyMs) sum += ms;
  averageMs = sum * 0.125f;
  if (warmUp == 0 && averageMs > peakMs) peakMs = averageMs;
  lastItems = items;
  if (warmUp != 0 && items != 0) --warmUp;
}

}  // namespace Ov
