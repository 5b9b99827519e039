#pragma once

// One worker of the scheduler. It sleeps until woken for a batch, drains the batch with the calling
// thread and signals that it is done. Batches come in bursts (a frame runs several phases and layers),
// so both sides first spin a short while: waking a thread that has gone to sleep costs the caller a
// system call and the batch tens of microseconds on a virtual machine. The two semaphores keep the auto-reset
// rule: each wake and each done is taken exactly once, so no signal of an earlier batch is taken for the
// current one.

#include <semaphore>
#include <thread>

#include "effects/runtime/core/job_batch.h"

namespace Ov {

class cJobThread {
 public:
  explicit cJobThread(cJobBatch& batch);
  // Stops and joins the thread.
  ~cJobThread();
  cJobThread(const cJobThread&) = delete;
  cJobThread& operator=(const cJobThread&) = delete;

  void wake() { start_.release(); }
  void waitDone();

 private:
  void run();

  cJobBatch& batch_;
  std::binary_semaphore start_{0};
  std::binary_semaphore done_{0};
  bool quit_ = false;
  std::thread thread_;  // last, so it starts once the rest exists
};

}  // namespace Ov
