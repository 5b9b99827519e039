#pragma once

// The job slots of one batch. Slots are written only between batches, by the thread that runs the batch;
// while it runs, the threads taking part share nothing but the index of the next slot, taken with one
// atomic increment each, so every job runs exactly once.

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
  // Resets the shared index and marks the batch running; then each taking part thread calls drain()
  // until it runs dry, and the calling thread, once all of them are done, finish().
  void share() {
    nextJob_.store(0, std::memory_order_relaxed);
    running_ = true;
  }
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
  alignas(64) std::atomic<std::uint32_t> nextJob_{0};
};

}  // namespace Ov
