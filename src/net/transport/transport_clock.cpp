#include "net/transport/transport_clock.h"

#include <chrono>

#include "platform/system/clock.h"

namespace Brel::Net {

std::uint32_t SystemTransportClock::Now() { return vemra::platform::TickCountMs(); }

void SystemTransportClock::Sleep(std::uint32_t ms) {
  std::unique_lock guard(lock_);
  wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return cut_; });
}

void SystemTransportClock::Cut() {
  {
    std::lock_guard guard(lock_);
    cut_ = true;
  }
  wake_.notify_all();
}

void SystemTransportClock::Resume() {
  std::lock_guard guard(lock_);
  cut_ = false;
}

}  // namespace Brel::Net
