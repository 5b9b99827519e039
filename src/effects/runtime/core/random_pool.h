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
#include <utility>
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
    own_->next64s(out, count);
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
  // Draws are mapped through this many steps, as the effect data were made with.
  static constexpr std::uint32_t kSteps = 65535;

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
  static cRandomPool* Instance() { return live_; }

  // An integer in [min, max] (the ends swapped when min > max).
  std::int32_t randomInt(std::int32_t min, std::int32_t max) { return IntFromStep(drawStep(), min, max); }
  // A float in [min, max); min itself when min equals max.
  float randomFloat(float min, float max) { return FloatFromStep(drawStep(), min, max); }
  // One draw from the next member in turn.
  std::uint64_t draw() { return drawNext(); }

  // The mappings of a step (a draw mod kSteps) to a range. The integer is min + floor(step x span /
  // 65536) for span = max - min + 1 (up to 2^32): the product stays below 2^48, so integer arithmetic
  // gives exactly what the same sum in doubles gives.
  static std::int32_t IntFromStep(std::uint32_t step, std::int32_t min, std::int32_t max) {
    if (min > max) std::swap(min, max);
    const std::uint64_t span = std::uint64_t(std::uint32_t(max) - std::uint32_t(min)) + 1;
    const auto offset = static_cast<std::uint32_t>(step * span >> 16);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(min) + offset);
  }
  static float FloatFromStep(std::uint32_t step, float min, float max) {
    // Through a signed conversion: the step is below 2^16, and the unsigned one costs a test and a path.
    return static_cast<float>(static_cast<std::int32_t>(step)) / 65535.0f * (max - min) + min;
  }

  std::size_t memberCount() const { return members_.size(); }

 private:
  // Numbers taken ahead, per thread: the stripe's first members each get a run of `run` numbers (as many
  // members as there are runs, the rest are drawn from one at a time).
  static constexpr std::uint32_t kAheadNumbers = 64;
  static constexpr std::uint32_t kMostRuns = 16;

  // A thread's place in a pool's members (see the source for the stripes). Zeroed: a pool's serial is
  // never 0, so a thread's first draw sets it up without a guard that each draw would test.
  struct Turn {
    std::uint64_t pool;
    std::uint32_t thread;       // this thread's ordinal among the pool's users
    std::uint32_t threadsSeen;  // the pool's user count the stripe was worked out for
    std::uint32_t first;        // the stripe: first, first + step, ... (size members)
    std::uint32_t step;
    std::uint32_t size;
    std::uint32_t position;
    std::uint32_t runs;            // stripe positions below this take numbers ahead
    std::uint32_t run;             // numbers a member hands over at a time
    std::uint8_t left[kMostRuns];  // numbers of each position's run still unused (the next: run - left)
    std::uint64_t ahead[kAheadNumbers];
  };

  // Inline where it is used: a number from the run the thread already holds, without a call; anything
  // else (a new run, a member beyond the runs, a change of the pool's users) goes out of line.
  [[gnu::always_inline]] std::uint64_t drawNext() {
    Turn& turn = turn_;
    if (turn.pool == serial_ && turn.threadsSeen == threadsSeen_.load(std::memory_order_relaxed)) [[likely]] {
      std::uint32_t position = turn.position + 1;
      if (position >= turn.size) position = 0;
      if (position < turn.runs && turn.left[position] != 0) [[likely]] {
        turn.position = position;
        std::uint8_t& left = turn.left[position];
        return turn.ahead[position * turn.run + turn.run - left--];
      }
    }
    return drawSlow();
  }
  std::uint32_t drawStep() { return static_cast<std::uint32_t>(drawNext() % kSteps); }
  std::uint64_t drawSlow();
  std::uint64_t drawAfterChange();
  std::uint64_t drawInTurn();
  std::uint64_t takeRun(std::uint32_t position);
  std::uint64_t drawBeyondRuns(std::uint32_t position);

  static inline cRandomPool* live_ = nullptr;
  static inline thread_local constinit Turn turn_{};

  std::uint64_t serial_;
  std::vector<std::unique_ptr<cRandom>> members_;
  std::atomic<std::uint32_t> threadsSeen_{0};
};

// Draws from the live pool (the engine must be started).
inline std::int32_t RandomInt(std::int32_t min, std::int32_t max) {
  return cRandomPool::Instance()->randomInt(min, max);
}
inline float RandomFloat(float min, float max) { return cRandomPool::Instance()->randomFloat(min, max); }

// The seed step from the local time: the sum of year, month, day of week, day, hour, minute, second and
// millisecond.
std::uint32_t ClockSeedStep();

}  // namespace Ov
