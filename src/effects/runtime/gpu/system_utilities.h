#pragma once

// Small system helpers the whole engine uses: releasing a lock its owner already holds, and the
// performance counter's frequency and tick conversion (ticks are the monotonic clock's nanoseconds,
// the unit the engine's stopwatches count in).

#include <cstdint>
#include <mutex>

namespace Ov {

// Unlocks, at scope end, a mutex the owner has already locked. Null holds nothing.
class cScopedMutex {
 public:
  explicit cScopedMutex(std::recursive_mutex* mutex) : mutex_(mutex) {}
  ~cScopedMutex() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  cScopedMutex(const cScopedMutex&) = delete;
  cScopedMutex& operator=(const cScopedMutex&) = delete;

 private:
  std::recursive_mutex* mutex_;
};

// Ticks per second of the performance counter.
std::uint64_t GetPerformanceFrequency();
double TicksToSeconds(std::uint64_t ticks);

}  // namespace Ov
