#include "effects/runtime/core/job_thread.h"

namespace Ov {

// The batch number is read here, not on the new thread: a batch handed out before that thread first
// runs would otherwise count as already seen.
cJobThread::cJobThread(cJobBatch& batch, std::uint32_t index)
    : batch_(batch), index_(index), thread_([this, seen = batch.batchNumber()] { run(seen); }) {}

cJobThread::~cJobThread() {
  batch_.stopWorkers();
  thread_.join();
}

void cJobThread::run(std::uint32_t seen) {
  while (batch_.awaitBatch(seen)) batch_.help(index_);
}

}  // namespace Ov
