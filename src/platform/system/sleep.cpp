#include "platform/system/sleep.h"

#include <thread>

namespace vemra::platform {

void SleepMs(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  if (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
}

}  // namespace vemra::platform
