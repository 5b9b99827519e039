#include "effects/runtime/core/job_thread.h"

namespace Ov {

cJobThread::cJobThread(cJobBatch& batch) : batch_(batch), thread_([this] { run(); }) {}

cJobThread::~cJobThread() {
  quit_ = true;
  start_.release();
  thread_.join();
}

void cJobThread::run() {
  for (;;) {
    start_.acquire();
    if (quit_) return;
    batch_.drain();
    done_.release();
  }
}

}  // namespace Ov
