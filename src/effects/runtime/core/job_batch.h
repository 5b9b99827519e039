#pragma once

// The job slots of one batch. Slots are written only between batches, by the thread that runs the batch;
// while it runs, the threads taking part share nothing but the index of the next slot, so every job runs
// exactly once. A thread claims a few slots with each increment where the batch is long enough, as every
// increment moves that index's cache line between the cores.

#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/runtime/core/job_work.h"

namespace Ov {

class cJobBatch {
 public:
  static constexpr std::uint32_t kMaxJobs = 4096;

  cJobBatch() : slots_(std::make_unique<cJobWork[]>(kMaxJobs)) {}

  std::uint32_t count() const { return count_; }
  bool full() const { return count_ == kMaxJobs; }
  // The next free slot, for the caller to fill in place (not full).
  cJobWork& push() { return slots_[count_++]; }
  void clear() { count_ = 0; }

  // Runs every job on the calling thread in queue order.
  void runInOrder();
  // Resets the shared index and marks the batch running for `threads` threads (the caller included);
  // then each of them calls drain() until it runs dry, and the caller, once all are done, finish().
  void share(std::uint32_t threads);
  void drain();
  void finish() { running_ = false; }
  // True while the batch runs. Only the calling thread changes it, before it hands the batch out and
  // after every thread is done, so the threads running jobs may read it.
  bool running() const { return running_; }

  // True on a thread while it runs a job of some batch.
  static bool InsideJob();

 private:
  std::unique_ptr<cJobWork[]> slots_;
  std::uint32_t count_ = 0;
  bool running_ = false;
  std::uint32_t claim_ = 1;  // slots a thread takes at a time, fixed while the batch runs
  alignas(64) std::atomic<std::uint32_t> nextJob_{0};
};

}  // namespace Ov
