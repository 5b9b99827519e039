#pragma once

// One worker of the scheduler: it waits for a batch (job_batch.h says how), helps run it, and waits for
// the next.

#include <cstdint>
#include <thread>

#include "effects/runtime/core/job_batch.h"

namespace Ov {

class cJobThread {
 public:
  // `index` (1 on) picks the worker's own run of each batch.
  cJobThread(cJobBatch& batch, std::uint32_t index);
  // Stops the workers of the batch and joins this one.
  ~cJobThread();
  cJobThread(const cJobThread&) = delete;
  cJobThread& operator=(const cJobThread&) = delete;

 private:
  void run(std::uint32_t seen);

  cJobBatch& batch_;
  std::uint32_t index_;
  std::thread thread_;  // last, so it starts once the rest exists
};

}  // namespace Ov
