#pragma once
// The clock sound fades are timed with: monotonic, in 100-nanosecond units, so a change of the system
// time neither stalls nor skips a fade. Tests switch it to a manual clock they move by hand.
#include <cstdint>

namespace Brel {

inline constexpr std::int64_t kSoundClockUnitsPerMs = 10000;

std::int64_t SoundClockNow();

// From now on SoundClockNow returns `now` until the next call; UseSteadySoundClock switches back.
void SetManualSoundClock(std::int64_t now);
void UseSteadySoundClock();

}  // namespace Brel
