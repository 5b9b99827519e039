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
  void add(const cJobWork& job) { slots_[count_++] = job; }
  void clear() { count_ = 0; }

  // Runs every job on the calling thread in queue order.
  void runInOrder();
  // Resets the shared index; then each taking part thread calls drain() until it runs dry.
  void share() { nextJob_.store(0, std::memory_order_relaxed); }
  void drain();

  // True on a thread while it runs a job of some batch.
  static bool InsideJob();

 private:
  std::unique_ptr<cJobWork[]> slots_;
  std::uint32_t count_ = 0;
  alignas(64) std::atomic<std::uint32_t> nextJob_{0};
};

}  // namespace Ov
