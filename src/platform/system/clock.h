#pragma once
// Monotonic clocks. The millisecond tick wraps at 2^32 like a system tick count (about every 49.7 days),
// so intervals between two ticks must go through ElapsedMs, never a plain comparison.
#include <cstdint>

namespace vemra::platform {

// Milliseconds since an arbitrary fixed point, truncated to 32 bits.
std::uint32_t TickCountMs();

// Milliseconds from `since` to `now`, correct across one wrap of the tick count.
constexpr std::uint32_t ElapsedMs(std::uint32_t since, std::uint32_t now) { return now - since; }

}  // namespace vemra::platform
