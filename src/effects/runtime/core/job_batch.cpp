#include "effects/runtime/core/job_batch.h"

#include <algorithm>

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

void cJobBatch::share(std::uint32_t threads) {
  // Sixteen claims a thread at the least keep the threads' shares even where jobs differ in cost; a
  // claim of at most sixteen slots leaves at most that many jobs for one thread at the end.
  constexpr std::uint32_t kClaimsPerThread = 16, kMostSlotsPerClaim = 16;
  claim_ = std::clamp(count_ / (std::max(threads, 1u) * kClaimsPerThread), 1u, kMostSlotsPerClaim);
  nextJob_.store(0, std::memory_order_relaxed);
  running_ = true;
}

void cJobBatch::drain() {
  InsideJobScope scope;
  const cJobWork* slots = slots_.get();
  const std::uint32_t n = count_, claim = claim_;
  for (;;) {
    const std::uint32_t first = nextJob_.fetch_add(claim, std::memory_order_relaxed);
    if (first >= n) return;
    for (std::uint32_t i = first, end = std::min(first + claim, n); i < end; ++i) slots[i].run();
  }
}

}  // namespace Ov
