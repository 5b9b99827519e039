#include "platform/system/clock.h"

#include <chrono>

namespace vemra::platform {

std::uint32_t TickCountMs() {
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

}  // namespace vemra::platform
