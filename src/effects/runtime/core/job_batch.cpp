#include "effects/runtime/core/job_batch.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "effects/runtime/core/cpu_relax.h"

namespace Ov {
namespace {

// The library only ever links into programs, so the cheap initial-exec access is safe.
__attribute__((tls_model("initial-exec"))) thread_local bool tInsideJob = false;

class InsideJobScope {
 public:
  InsideJobScope() { tInsideJob = true; }
  ~InsideJobScope() { tInsideJob = false; }
};

// Long enough to bridge the gap between two batches of one frame, short enough that an idle game's
// workers are asleep.
constexpr std::chrono::microseconds kSpinBeforeSleep{50};

// Spins until done() holds or the spin time is over; true if it holds. Only pauses: the standard
// library's own waits yield the processor while they spin, a system call each turn.
template <class Done>
bool SpinUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  for (unsigned round = 1;; ++round) {
    if (done()) return true;
    CpuRelax();
    if (round % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return done();
  }
}

}  // namespace

bool cJobBatch::InsideJob() { return tInsideJob; }

void cJobBatch::runInOrder() {
  InsideJobScope scope;
  running_ = true;
  struct Finish {
    cJobBatch& batch;
    ~Finish() { batch.running_ = false; }
  } finish{*this};
  const cJobWork* slots = slots_.get();
  for (std::uint32_t i = 0, n = count_; i < n; ++i) slots[i].run();
}

void cJobBatch::handOut(std::uint32_t helpers, std::uint32_t runs, const std::uint32_t* cuts) {
  // Sixteen claims a thread at the least keep the threads' shares even where jobs differ in cost; a
  // claim of at most sixteen slots leaves at most that many jobs for one thread at the end.
  constexpr std::uint32_t kClaimsPerThread = 16, kMostSlotsPerClaim = 16;
  claim_.store(std::clamp(count_ / (runs * kClaimsPerThread), 1u, kMostSlotsPerClaim),
               std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  running_ = true;
  runCount_.store(runs, std::memory_order_relaxed);
  // The slots, the claim, the run count, the reports and the count of jobs done are
  // published with the cursors.
  for (std::uint32_t r = 0; r < runs; ++r) {
    const std::uint32_t first = cuts ? cuts[r] : std::uint32_t(std::uint64_t(count_) * r / runs);
    const std::uint32_t end = cuts ? cuts[r + 1] : std::uint32_t(std::uint64_t(count_) * (r + 1) / runs);
    runs_[r].ownTook.store(false, std::memory_order_relaxed);
    runs_[r].ownCame.store(false, std::memory_order_relaxed);
    runs_[r].cursor.store(std::uint64_t(count_) << 32 | std::uint64_t(end) << 16 | first,
                          std::memory_order_release);
  }
  helpersWanted_.store(std::int32_t(helpers), std::memory_order_relaxed);
  batchNumber_.fetch_add(1, std::memory_order_seq_cst);
  // A worker going to sleep counts itself before it checks the batch number, so one of the two sees
  // the other. One system call wakes every sleeper the batch wants; where it wants fewer, the first
  // to join wakes the next.
  if (const std::uint32_t sleeping = sleepers_.load(std::memory_order_seq_cst)) {
    if (helpers >= sleeping) {
      batchNumber_.notify_all();
    } else {
      batchNumber_.notify_one();
    }
  }
}

void cJobBatch::runShared(std::uint32_t helpers, const std::uint32_t* cuts) {
  handOut(helpers, RunsFor(helpers), cuts);
  std::exception_ptr error;
  std::uint32_t size = 0;
  const std::uint32_t ran = drain(0, size, error);
  addDone(ran, count_);
  waitDone();
  running_ = false;
  if (error) std::rethrow_exception(error);
}

cJobBatch::RunReport cJobBatch::report(std::uint32_t run) const {
  const Run& r = runs_[run];
  const std::uint64_t cursor = r.cursor.load(std::memory_order_relaxed);
  return {std::uint32_t(cursor >> 16 & 0xFFFFu),
          r.ownTook.load(std::memory_order_relaxed) ? r.ownNanos.load(std::memory_order_relaxed) : 0.0f,
          r.ownCame.load(std::memory_order_relaxed)};
}

void cJobBatch::runSlots(std::uint32_t first, std::uint32_t last, std::exception_ptr& error) const {
  const cJobWork* slots = slots_.get();
  for (std::uint32_t i = first; i < last; ++i) {
    try {
      slots[i].run();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
}

std::uint32_t cJobBatch::drain(std::uint32_t own, std::uint32_t& size, std::exception_ptr& error) {
  InsideJobScope scope;
  const std::uint32_t claim = claim_.load(std::memory_order_relaxed);
  const std::uint32_t runs = std::min(runCount_.load(std::memory_order_relaxed), kMaxRuns);
  std::uint32_t ran = 0;
  // The own run, from the front. A thread past the runs (more workers than the batch wanted) has none.
  if (own < runs) {
    const auto start = std::chrono::steady_clock::now();
    runs_[own].ownCame.store(true, std::memory_order_relaxed);
    std::atomic<std::uint64_t>& cursor = runs_[own].cursor;
    for (;;) {
      // Acquire: the slots of the batch this cursor belongs to were written before it was published.
      const std::uint64_t now = cursor.fetch_add(claim, std::memory_order_acquire);
      const auto first = std::uint32_t(now & 0xFFFFu);
      const auto back = std::uint32_t(now >> 16 & 0xFFFFu);
      if (first >= back) break;
      size = std::uint32_t(now >> 32);
      const std::uint32_t last = std::min(first + claim, back);
      runSlots(first, last, error);
      ran += last - first;
    }
    if (ran != 0) {
      runs_[own].ownNanos.store(
          std::chrono::duration<float, std::nano>(std::chrono::steady_clock::now() - start).count(),
          std::memory_order_relaxed);
      runs_[own].ownTook.store(true, std::memory_order_relaxed);
    }
  }
  // The others' runs, from the back, the run before the own first.
  for (std::uint32_t step = 1, r = own % runs; step <= runs; ++step) {
    r = r == 0 ? runs - 1 : r - 1;
    if (r == own) continue;
    std::atomic<std::uint64_t>& cursor = runs_[r].cursor;
    std::uint64_t now = cursor.load(std::memory_order_acquire);
    for (;;) {
      const auto front = std::uint32_t(now & 0xFFFFu);
      const auto back = std::uint32_t(now >> 16 & 0xFFFFu);
      if (front >= back) break;
      const std::uint32_t first = back - std::min(claim, back - front);
      if (!cursor.compare_exchange_weak(now, now - (std::uint64_t(back - first) << 16),
                                        std::memory_order_acquire, std::memory_order_acquire))
        continue;
      size = std::uint32_t(now >> 32);
      runSlots(first, back, error);
      ran += back - first;
      now = cursor.load(std::memory_order_acquire);
    }
  }
  return ran;
}

void cJobBatch::addDone(std::uint32_t jobs, std::uint32_t size) {
  if (jobs == 0) return;
  if (done_.fetch_add(jobs, std::memory_order_acq_rel) + jobs == size &&
      callerAsleep_.load(std::memory_order_seq_cst)) {
    done_.notify_one();
  }
}

void cJobBatch::waitDone() {
  const std::uint32_t size = count_;
  const auto done = [&] { return done_.load(std::memory_order_acquire) == size; };
  if (SpinUntil(done)) return;
  callerAsleep_.store(true, std::memory_order_seq_cst);
  for (std::uint32_t now; (now = done_.load(std::memory_order_seq_cst)) != size;) done_.wait(now);
  callerAsleep_.store(false, std::memory_order_relaxed);
}

bool cJobBatch::awaitBatch(std::uint32_t& seen) {
  // The stop is stored before the batch number moves: a worker that starts after the stop reads the
  // moved number as its first and must not wait for it to move again.
  const auto moved = [&] {
    return batchNumber_.load(std::memory_order_acquire) != seen || stop_.load(std::memory_order_acquire);
  };
  if (!SpinUntil(moved)) {
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (!moved()) batchNumber_.wait(seen, std::memory_order_seq_cst);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    wakes_.fetch_add(1, std::memory_order_relaxed);
  }
  seen = batchNumber_.load(std::memory_order_acquire);
  return !stop_.load(std::memory_order_acquire);
}

void cJobBatch::help(std::uint32_t thread) {
  const std::int32_t wanted = helpersWanted_.fetch_sub(1, std::memory_order_relaxed);
  if (wanted <= 0) return;
  if (wanted > 1 && sleepers_.load(std::memory_order_seq_cst) > 0) batchNumber_.notify_one();
  std::uint32_t size = 0;
  std::exception_ptr error;
  const std::uint32_t ran = drain(thread, size, error);
  addDone(ran, size);
  // As on any thread: an exception a worker's job lets out ends the program.
  if (error) std::rethrow_exception(error);
}

void cJobBatch::wakeWorkers() {
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  // A batch that wants no helper: each worker that sees it leaves help() at once and spins for the next.
  helpersWanted_.store(0, std::memory_order_relaxed);
  batchNumber_.fetch_add(1, std::memory_order_seq_cst);
  batchNumber_.notify_all();
}

void cJobBatch::stopWorkers() {
  stop_.store(true, std::memory_order_release);
  batchNumber_.fetch_add(1, std::memory_order_seq_cst);
  batchNumber_.notify_all();
}

}  // namespace Ov
