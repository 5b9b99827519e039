#pragma once

// The job slots of one batch and the hand-over between the thread that runs it (the caller) and the
// workers. Slots are written only between batches, by the caller. While a batch runs, the threads taking
// part share three words, each on a cache line of its own:
// - the cursors: the slots are cut into one run a thread, each with its own cursor (the batch's size,
//   the run's free slots from both ends in one word). A thread claims a few slots with one step and
//   learns in the same step whether they exist, so a worker that comes late to a batch claims from the
//   batch it sees or from none, never from slots being refilled. Each thread works through its own run
//   from the front and, once that is done, takes from the back of the others', beginning with the run
//   before its own (whose back adjoins its front). The same thread gets the same jobs frame after frame,
//   and the data a job touches stays in that thread's cache: only the jobs at a run's back move, and
//   only where its thread falls behind. The caller may place the cuts between runs (where jobs differ
//   in cost, even cuts leave one thread behind every time), and learns after the batch where each run's
//   own thread stopped, how long its part took and whether it came at all, to place them better next
//   time;
// - the count of jobs done, which the caller waits on: it waits for the jobs that were claimed, never
//   for a worker that has not come yet (under load a woken worker may start long after the caller ran
//   the whole batch itself);
// - the batch number workers wait on: they spin on it briefly after each batch (batches come in bursts,
//   a frame runs several phases and layers) and then sleep; the caller makes one system call a batch,
//   and only when a worker sleeps (where the batch wants fewer helpers than sleep, each that joins
//   wakes the next).

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

#include "effects/runtime/core/job_work.h"

namespace Ov {

class cJobBatch {
 public:
  static constexpr std::uint32_t kMaxJobs = 4096;
  // runShared cuts the slots into one run a thread taking part, for this many threads at most.
  static constexpr std::uint32_t kMaxRuns = 16;

  // What a run's own thread did in the last shared batch: the slots from the run's first up to `end`
  // (the rest went to other threads), in `nanos`; 0 where it took no slot. `came` says whether the
  // thread joined the batch at all: one the system keeps off its core misses batch after batch, for
  // milliseconds at a time.
  struct RunReport {
    std::uint32_t end = 0;
    float nanos = 0.0f;
    bool came = true;
  };

  cJobBatch() : slots_(std::make_unique<cJobWork[]>(kMaxJobs)) {}

  std::uint32_t count() const { return count_; }
  bool full() const { return count_ == kMaxJobs; }
  // The next free slot, for the caller to fill in place (not full).
  cJobWork& push() { return slots_[count_++]; }
  void clear() { count_ = 0; }

  // Runs every job on the calling thread in queue order.
  void runInOrder();
  // Runs the batch on the calling thread and up to `helpers` workers, and returns once every job is
  // done. `cuts`, where given, holds runs() + 1 ascending slot numbers from 0 to count(): run r takes
  // the slots [cuts[r], cuts[r + 1]); otherwise the runs are even. A job that throws on the calling
  // thread leaves the other jobs to run; the first exception then leaves runShared.
  void runShared(std::uint32_t helpers, const std::uint32_t* cuts = nullptr);
  // The runs a shared batch for `helpers` workers has; run 0 is the calling thread's, run r worker r's.
  static std::uint32_t RunsFor(std::uint32_t helpers) {
    return helpers + 1 < kMaxRuns ? helpers + 1 : kMaxRuns;
  }
  // After runShared: run r's own part (r below the runs of that batch).
  RunReport report(std::uint32_t run) const;
  // True while the batch runs. Only the calling thread changes it, before it hands the batch out and
  // after every job is done, so the threads running jobs may read it.
  bool running() const { return running_; }

  // Workers: waits for a batch other than `seen` (updating it); false once the workers are to stop.
  bool awaitBatch(std::uint32_t& seen);
  // Workers: joins the current batch while it wants helpers; `thread` (1 on) picks the run it starts on.
  void help(std::uint32_t thread);
  // The batch number a worker starts from.
  std::uint32_t batchNumber() const { return batchNumber_.load(std::memory_order_acquire); }
  // Ends every worker's wait for good.
  void stopWorkers();
  // Between batches, on the calling thread: wakes the workers that sleep, so that they spin for a batch
  // about to come (as after a batch) instead of starting to wake only once it is handed out; a wake
  // takes longer here than the serial work that comes before a frame's first shared batch. A worker
  // that gets no batch in its spin sleeps again. One system call, and none where no worker sleeps.
  void wakeWorkers();
  // How many workers sleep now, and how often one woke over the batch's life.
  std::uint32_t sleepingWorkers() const { return sleepers_.load(std::memory_order_relaxed); }
  std::uint64_t workerWakes() const { return wakes_.load(std::memory_order_relaxed); }

  // True on a thread while it runs a job of some batch.
  static bool InsideJob();

 private:
  // Hands the batch out in `runs` runs; `cuts` as for runShared.
  void handOut(std::uint32_t helpers, std::uint32_t runs, const std::uint32_t* cuts);
  // Claims and runs slots until the batch runs dry, from run `own` on (none of its own where `own` is
  // past the batch's runs); returns how many ran, and the batch's size in `size`. A job that throws
  // leaves the others to run; the first exception is kept in `error`.
  std::uint32_t drain(std::uint32_t own, std::uint32_t& size, std::exception_ptr& error);
  // Runs the slots [first, last), keeping the first exception.
  void runSlots(std::uint32_t first, std::uint32_t last, std::exception_ptr& error) const;
  void addDone(std::uint32_t jobs, std::uint32_t size);
  // Spins first, then sleeps.
  void waitDone();

  std::unique_ptr<cJobWork[]> slots_;
  std::uint32_t count_ = 0;
  bool running_ = false;
  // Slots a thread takes at a time; a stale value only changes the grain, as every thread advances the
  // cursor by the claim it takes.
  std::atomic<std::uint32_t> claim_{1};

  // A run's front passes its back by at most one claim a thread and stays within 16 bits; the back
  // only moves down while it is above the front.
  static_assert(kMaxJobs < 0x8000);
  struct alignas(64) Run {
    // size << 32 | back << 16 | front: the run's unclaimed slots are [front, back).
    std::atomic<std::uint64_t> cursor{0};
    // Written by the run's own thread once its part is done, before the count of jobs done moves.
    std::atomic<float> ownNanos{0.0f};
    std::atomic<bool> ownTook{false};
    // Written by the run's own thread as it joins, on the line it is about to claim from.
    std::atomic<bool> ownCame{false};
  };
  // How many runs the current batch has; a stale value from the last batch only leaves a late worker
  // fewer runs to look at (the runs past the current count are empty).
  std::atomic<std::uint32_t> runCount_{1};
  Run runs_[kMaxRuns];
  alignas(64) std::atomic<std::uint32_t> done_{0};
  std::atomic<bool> callerAsleep_{false};
  alignas(64) std::atomic<std::uint32_t> batchNumber_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  std::atomic<std::uint64_t> wakes_{0};
  std::atomic<std::int32_t> helpersWanted_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace Ov
