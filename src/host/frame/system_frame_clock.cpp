#include "host/frame/frame_services.h"
#include "platform/system/clock.h"
#include "platform/system/sleep.h"

namespace App {

std::uint32_t SystemFrameClock::TickMs() { return vemra::platform::TickCountMs(); }
FrameClock::TimePoint SystemFrameClock::Now() { return std::chrono::steady_clock::now(); }
void SystemFrameClock::SleepUntil(TimePoint deadline) { vemra::platform::SleepUntil(deadline); }
void SystemFrameClock::SleepMs(std::uint32_t milliseconds) { vemra::platform::SleepMs(milliseconds); }

}  // namespace App
