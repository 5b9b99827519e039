#include "sound/sound_clock.h"

#include <atomic>
#include <chrono>

namespace Brel {

namespace {

std::atomic<bool> manual{false};
std::atomic<std::int64_t> manualNow{0};

}  // namespace

std::int64_t SoundClockNow() {
  if (manual.load(std::memory_order_acquire)) return manualNow.load(std::memory_order_relaxed);
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(since)
      .count();
}

void SetManualSoundClock(std::int64_t now) {
  manualNow.store(now, std::memory_order_relaxed);
  manual.store(true, std::memory_order_release);
}

void UseSteadySoundClock() { manual.store(false, std::memory_order_release); }

}  // namespace Brel
