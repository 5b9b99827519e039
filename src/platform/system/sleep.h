#pragma once
// Sleeps on the steady clock. A deadline that has already passed returns at once.
#include <chrono>
#include <cstdint>

namespace vemra::platform {

void SleepMs(std::uint32_t milliseconds);
void SleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace vemra::platform
