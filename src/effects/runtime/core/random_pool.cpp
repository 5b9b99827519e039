#include "effects/runtime/core/random_pool.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "effects/runtime/core/cpu_relax.h"
#include "effects/runtime/core/local_time.h"

namespace Ov {
namespace {

// Spreading requests over the members. Each thread keeps its own turn, so threads share no counter,
// and the k-th thread to draw from a pool keeps to the members k, k + s, k + 2s, ... where s, the
// stripe step, is the number of threads seen so far (at most the member count): a lone thread takes
// every member in turn, 1, 2, ..., 0, 1, ..., while threads that draw together keep to members of their
// own, whose lock and state then stay in their own cache. Pools are told apart by a serial number, not
// by address, which a later pool may reuse.
std::atomic<std::uint64_t> gPoolSerials{0};

// Runs shorter than this are not taken: the rest are drawn one at a time.
constexpr std::uint32_t kShortestRun = 4;

}  // namespace

void cRandom::waitForLock() {
  // A draw holds the lock for a few nanoseconds; a holder that lost its processor may hold it for a
  // time slice, and then the waiter gives its own away.
  for (unsigned round = 1;; ++round) {
    if (!locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire))
      return;
    CpuRelax();
    if (round % 128 == 0) std::this_thread::yield();
  }
}

std::uint32_t ClockSeedStep() {
  const LocalTime t = ReadLocalTime();
  return static_cast<std::uint32_t>(t.year + t.month + t.dayOfWeek + t.day + t.hour + t.minute + t.second +
                                    t.millisecond);
}

cRandomPool::cRandomPool(std::uint32_t seedStep, std::uint32_t, unsigned memberCount,
                         GeneratorFactory factory)
    : serial_(gPoolSerials.fetch_add(1, std::memory_order_relaxed) + 1) {
  const unsigned count = std::clamp(memberCount, 1u, kMaxMembers);
  const std::uint32_t step = seedStep != 0 ? seedStep : ClockSeedStep();
  members_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    const auto seeded = [&](auto generator) {
      generator->init((i + 1) * step);
      return std::make_unique<cRandom>(std::move(generator));
    };
    members_.push_back(factory ? seeded(factory()) : seeded(std::make_unique<cSFMT19937>()));
  }
  live_ = this;
}

cRandomPool::~cRandomPool() {
  if (live_ == this) live_ = nullptr;
}

// A thread's first draw from a pool, and its first after the pool's user count changed: works out the
// stripe, then draws.
[[gnu::noinline]] std::uint64_t cRandomPool::drawAfterChange() {
  Turn& turn = turn_;
  if (turn.pool != serial_) {
    turn.pool = serial_;
    turn.thread = threadsSeen_.fetch_add(1, std::memory_order_relaxed);
    turn.threadsSeen = 0;
  }
  const std::uint32_t seen = threadsSeen_.load(std::memory_order_relaxed);
  if (seen != turn.threadsSeen) {
    const auto count = static_cast<std::uint32_t>(members_.size());
    turn.threadsSeen = seen;
    turn.step = std::min(count, seen);
    turn.first = turn.thread % turn.step;
    turn.size = (count - turn.first + turn.step - 1) / turn.step;
    turn.position = 0;
    // Every member of a pool is of the same kind: the first says whether numbers are taken ahead.
    turn.runs = members_[0]->takesAhead() ? std::min(turn.size, kMostRuns) : 0;
    turn.run = turn.runs ? kAheadNumbers / turn.runs : 0;
    if (turn.run < kShortestRun) turn.runs = 0;
    std::fill(std::begin(turn.left), std::end(turn.left), std::uint8_t(0));
  }
  return drawInTurn();
}

// The next member in turn hands out a number: from the run taken ahead while it lasts, a new run when
// it is used up, or one drawn under the member's lock beyond the runs.
[[gnu::always_inline]] inline std::uint64_t cRandomPool::drawInTurn() {
  Turn& turn = turn_;
  if (++turn.position >= turn.size) turn.position = 0;
  const std::uint32_t position = turn.position;
  if (position < turn.runs) {
    std::uint8_t& left = turn.left[position];
    if (left == 0) [[unlikely]]
      return takeRun(position);
    return turn.ahead[position * turn.run + turn.run - left--];
  }
  return drawBeyondRuns(position);
}

// Apart from drawInTurn, which stays a short path without the generator's code and registers: a new run
// for stripe position `position`, and its first number.
[[gnu::noinline]] std::uint64_t cRandomPool::takeRun(std::uint32_t position) {
  Turn& turn = turn_;
  std::uint64_t* run = turn.ahead + position * turn.run;
  members_[turn.first + turn.step * position]->take(run, turn.run);
  turn.left[position] = std::uint8_t(turn.run - 1);
  return run[0];
}

[[gnu::noinline]] std::uint64_t cRandomPool::drawBeyondRuns(std::uint32_t position) {
  const Turn& turn = turn_;
  // Two threads may share this member: its lock parts them.
  return members_[turn.first + turn.step * position]->draw();
}

// drawNext's way when the thread's run is used up or its stripe is not set up for the pool's users.
[[gnu::noinline]] std::uint64_t cRandomPool::drawSlow() {
  const Turn& turn = turn_;
  if (turn.pool != serial_ || turn.threadsSeen != threadsSeen_.load(std::memory_order_relaxed))
    return drawAfterChange();
  return drawInTurn();
}

}  // namespace Ov
