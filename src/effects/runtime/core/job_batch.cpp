#include "effects/runtime/core/job_batch.h"

namespace Ov {
namespace {

// The library only ever links into programs, so the cheap initial-exec access is safe.
__attribute__((tls_model("initial-exec"))) thread_local bool tInsideJob = false;

class InsideJobScope {
 public:
  InsideJobScope() { tInsideJob = true; }
  ~InsideJobScope() { tInsideJob = false; }
};

}  // namespace

bool cJobBatch::InsideJob() { return tInsideJob; }

void cJobBatch::runInOrder() {
  InsideJobScope scope;
  running_ = true;
  struct Finish {
    cJobBatch& batch;
    ~Finish() { batch.finish(); }
  } finish{*this};
  const cJobWork* slots = slots_.get();
  for (std::uint32_t i = 0, n = count_; i < n; ++i) slots[i].run();
}

void cJobBatch::drain() {
  InsideJobScope scope;
  const cJobWork* slots = slots_.get();
  const std::uint32_t n = count_;
  for (;;) {
    const std::uint32_t i = nextJob_.fetch_add(1, std::memory_order_relaxed);
    if (i >= n) return;
    slots[i].run();
  }
}

}  // namespace Ov
