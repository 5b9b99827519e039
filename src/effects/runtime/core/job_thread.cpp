#include "effects/runtime/core/job_thread.h"

namespace Ov {

cJobThread::cJobThread(cJobBatch& batch) : batch_(batch), thread_([this] { run(); }) {}

cJobThread::~cJobThread() {
  batch_.stopWorkers();
  thread_.join();
}

void cJobThread::run() {
  for (std::uint32_t seen = batch_.batchNumber(); batch_.awaitBatch(seen);) batch_.help();
}

}  // namespace Ov
