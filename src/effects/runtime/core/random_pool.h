#pragma once

// The engine's random numbers: one generator per processor, each behind its own lock, handed out in
// turn so that jobs on several threads seldom wait for each other. Draws are safe from any thread.
//
// From the pool's own generators a thread takes several numbers of a member at once and hands them
// out one by one: each member still gives its numbers in its own order, so a lone thread draws exactly
// the sequence it drew one at a time, while threads that share a member (a pool of fewer members than
// threads) meet at its lock once a run instead of once a draw. Numbers a thread took and did not use
// when the pool's users change are skipped. A generator from a factory is asked once a draw, as its
// answers may depend on when it is asked.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "effects/runtime/core/sfmt19937.h"

namespace Ov {

// One member of the pool, on a cache line of its own. Its lock is a flag a thread spins on: threads
// keep to members of their own, so a draw nearly always finds it free, and the lock then costs one
// exchange and one store, where a library mutex took a third of a draw (two calls and two atomic
// operations).
class alignas(64) cRandom {
 public:
  explicit cRandom(std::unique_ptr<iRandom> generator) : generator_(std::move(generator)) {}
  // One of the pool's own generators: numbers may be taken ahead (take).
  explicit cRandom(std::unique_ptr<cSFMT19937> generator)
      : own_(generator.get()), generator_(std::move(generator)) {}

  std::uint64_t draw() {
    lock();
    const std::uint64_t value = generator_->next64();
    locked_.store(false, std::memory_order_release);
    return value;
  }
  bool takesAhead() const { return own_ != nullptr; }
  // The next `count` numbers under one lock (takesAhead only).
  void take(std::uint64_t* out, std::uint32_t count) {
    lock();
    for (std::uint32_t i = 0; i < count; ++i) out[i] = own_->next64();
    locked_.store(false, std::memory_order_release);
  }

 private:
  void lock() {
    if (!locked_.exchange(true, std::memory_order_acquire)) [[likely]]
      return;
    waitForLock();
  }
  void waitForLock();

  std::atomic<bool> locked_{false};
  cSFMT19937* own_ = nullptr;  // the generator, when it is the pool's own
  std::unique_ptr<iRandom> generator_;
};

class cRandomPool {
 public:
  using GeneratorFactory = std::function<std::unique_ptr<iRandom>()>;
  static constexpr unsigned kMaxMembers = 255;

  // memberCount members (1 to 255) of what factory makes (SFMT19937 when empty). Member i is seeded with
  // (i + 1) x seedStep: the sum of the local time's eight fields when seedStep is 0, seedStep otherwise,
  // so a test or a replay can fix the sequence. The second argument is kept for the engine's call and
  // unused.
  cRandomPool(std::uint32_t seedStep, std::uint32_t unused, unsigned memberCount,
              GeneratorFactory factory = {});
  ~cRandomPool();
  cRandomPool(const cRandomPool&) = delete;
  cRandomPool& operator=(const cRandomPool&) = delete;

  // The live pool, or null.
  static cRandomPool* Instance();

  // An integer in [min, max] (the ends swapped when min > max).
  std::int32_t randomInt(std::int32_t min, std::int32_t max);
  // A float in [min, max); min itself when min equals max.
  float randomFloat(float min, float max);
  // One draw from the next member in turn.
  std::uint64_t draw();

  std::size_t memberCount() const { return members_.size(); }

 private:
  std::uint64_t drawNext();
  std::uint64_t drawInTurn();
  std::uint64_t drawAfterChange();
  std::uint64_t takeRun(std::uint32_t position);
  std::uint64_t drawBeyondRuns(std::uint32_t position);

  std::uint64_t serial_;
  std::vector<std::unique_ptr<cRandom>> members_;
  std::atomic<std::uint32_t> threadsSeen_{0};
};

// Draws from the live pool (the engine must be started).
std::int32_t RandomInt(std::int32_t min, std::int32_t max);
float RandomFloat(float min, float max);

// The seed step from the local time: the sum of year, month, day of week, day, hour, minute, second and
// millisecond.
std::uint32_t ClockSeedStep();

}  // namespace Ov
