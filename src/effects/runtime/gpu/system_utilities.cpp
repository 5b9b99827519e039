#include "effects/runtime/gpu/system_utilities.h"

namespace Ov {

namespace {
constexpr std::uint64_t kNanosecondsPerSecond = 1000000000u;
}  // namespace

std::uint64_t GetPerformanceFrequency() { return kNanosecondsPerSecond; }

double TicksToSeconds(std::uint64_t ticks) {
  static const double frequency = double(GetPerformanceFrequency());
  return double(ticks) / frequency;
}

}  // namespace Ov
