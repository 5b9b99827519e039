#include "platform/system/clock.h"

#include <chrono>

namespace vemra::platform {

namespace {
template <typename Unit>
std::uint64_t SteadyCount() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<Unit>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
}  // namespace

std::uint32_t TickCountMs() { return static_cast<std::uint32_t>(SteadyCount<std::chrono::milliseconds>()); }

std::uint64_t MonotonicMicros() { return SteadyCount<std::chrono::microseconds>(); }

}  // namespace vemra::platform
