#include "effects/runtime/core/random_pool.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "effects/runtime/core/cpu_relax.h"
#include "effects/runtime/core/local_time.h"

namespace Ov {
namespace {

cRandomPool* gPool = nullptr;

// Draws are mapped through 65535 steps, as the effect data were made with.
constexpr std::uint64_t kSteps = 65535;

// Spreading requests over the members. Each thread keeps its own turn, so threads share no counter,
// and the k-th thread to draw from a pool keeps to the members k, k + s, k + 2s, ... where s, the
// stripe step, is the number of threads seen so far (at most the member count): a lone thread takes
// every member in turn, 1, 2, ..., 0, 1, ..., while threads that draw together keep to members of their
// own, whose lock and state then stay in their own cache. Pools are told apart by a serial number, not
// by address, which a later pool may reuse.
std::atomic<std::uint64_t> gPoolSerials{0};

// Numbers taken ahead, per thread: the stripe's first members each get a run of `run` numbers (as many
// members as there are runs, the rest are drawn from one at a time).
constexpr std::uint32_t kAheadNumbers = 64;
constexpr std::uint32_t kMostRuns = 16;
constexpr std::uint32_t kShortestRun = 4;

struct Turn {
  std::uint64_t pool = 0;
  std::uint32_t thread = 0;       // this thread's ordinal among the pool's users
  std::uint32_t threadsSeen = 0;  // the pool's user count the stripe was worked out for
  std::uint32_t first = 0;        // the stripe: first, first + step, ... (size members)
  std::uint32_t step = 1;
  std::uint32_t size = 1;
  std::uint32_t position = 0;
  std::uint32_t runs = 0;             // stripe positions below this take numbers ahead
  std::uint32_t run = 0;              // numbers a member hands over at a time
  std::uint8_t left[kMostRuns] = {};  // numbers of each position's run still unused (the next: run - left)
  // Zeroed, so the thread's copy is set up without a guard that each draw would test.
  std::uint64_t ahead[kAheadNumbers] = {};
};

__attribute__((tls_model("initial-exec"))) thread_local Turn tTurn;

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
  gPool = this;
}

cRandomPool::~cRandomPool() {
  if (gPool == this) gPool = nullptr;
}

cRandomPool* cRandomPool::Instance() { return gPool; }

// A thread's first draw from a pool, and its first after the pool's user count changed: works out the
// stripe, then draws.
[[gnu::noinline]] std::uint64_t cRandomPool::drawAfterChange() {
  Turn& turn = tTurn;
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
  Turn& turn = tTurn;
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
  Turn& turn = tTurn;
  std::uint64_t* run = turn.ahead + position * turn.run;
  members_[turn.first + turn.step * position]->take(run, turn.run);
  turn.left[position] = std::uint8_t(turn.run - 1);
  return run[0];
}

[[gnu::noinline]] std::uint64_t cRandomPool::drawBeyondRuns(std::uint32_t position) {
  const Turn& turn = tTurn;
  // Two threads may share this member: its lock parts them.
  return members_[turn.first + turn.step * position]->draw();
}

[[gnu::always_inline]] inline std::uint64_t cRandomPool::drawNext() {
  const Turn& turn = tTurn;
  if (turn.pool != serial_ || turn.threadsSeen != threadsSeen_.load(std::memory_order_relaxed)) [[unlikely]]
    return drawAfterChange();
  return drawInTurn();
}

std::uint64_t cRandomPool::draw() { return drawNext(); }

std::int32_t cRandomPool::randomInt(std::int32_t min, std::int32_t max) {
  if (min > max) std::swap(min, max);
  const double r = static_cast<double>(drawNext() % kSteps);
  // max - min + 1 in unsigned arithmetic reaches 2^32 for the full range; in double it stays exact.
  const double span =
      static_cast<double>(static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min)) + 1.0;
  // Below span and never negative: the conversion's truncation is the rounding down.
  const auto offset = static_cast<std::uint32_t>(r * span / 65536.0);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(min) + offset);
}

float cRandomPool::randomFloat(float min, float max) {
  const float r = static_cast<float>(drawNext() % kSteps);
  return r / 65535.0f * (max - min) + min;
}

std::int32_t RandomInt(std::int32_t min, std::int32_t max) {
  return cRandomPool::Instance()->randomInt(min, max);
}

float RandomFloat(float min, float max) { return cRandomPool::Instance()->randomFloat(min, max); }

}  // namespace Ov
