#include "effects/runtime/core/job_thread.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Ov {
namespace {

// Long enough to bridge the gap between two batches of one frame, short enough that an idle game's
// workers are asleep.
constexpr std::chrono::microseconds kSpinBeforeSleep{50};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

void SpinThenAcquire(std::binary_semaphore& signal) {
  const auto deadline = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  for (unsigned round = 0;; ++round) {
    if (signal.try_acquire()) return;
    CpuRelax();
    if (round % 64 == 63 && std::chrono::steady_clock::now() >= deadline) break;
  }
  signal.acquire();
}

}  // namespace

cJobThread::cJobThread(cJobBatch& batch) : batch_(batch), thread_([this] { run(); }) {}

cJobThread::~cJobThread() {
  quit_ = true;
  start_.release();
  thread_.join();
}

void cJobThread::waitDone() { SpinThenAcquire(done_); }

void cJobThread::run() {
  for (;;) {
    SpinThenAcquire(start_);
    if (quit_) return;
    batch_.drain();
    done_.release();
  }
}

}  // namespace Ov
