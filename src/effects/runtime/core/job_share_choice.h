#pragma once

// Whether the scheduler's task jobs of one layer and phase are worth sharing with the workers. A job
// smaller than the cost of moving its task's data between cores runs slower shared than all on the
// calling thread (a thousand point trails took twice as long on four threads as on one), and only
// the running time tells the two apart. So each layer and phase keeps the wall time per job of either
// way, runs the faster, and now and then tries the other again, as the work changes.

#include <chrono>
#include <cstdint>

namespace Ov {

class cJobShareChoice {
 public:
  // Whether to share the next run. The first runs take both ways in turn.
  bool shareNext() {
    const std::uint32_t run = runs_++;
    if (run < kFirstRuns) return run % 2 == 0;
    const bool sharedFaster = perJob_[kShared] < perJob_[kInline];
    return run % kRetryEvery == 0 ? !sharedFaster : sharedFaster;
  }
  // A run of `jobs` jobs, taken the way shareNext answered, took `wall` from the first queuing to the
  // last job's end.
  void record(bool shared, std::chrono::steady_clock::duration wall, std::uint32_t jobs) {
    if (jobs == 0) return;
    const float perJob = float(std::chrono::duration<float, std::nano>(wall).count()) / float(jobs);
    float& kept = perJob_[shared ? kShared : kInline];
    kept = kept < 0.0f ? perJob : kept + (perJob - kept) * kWeight;
  }

 private:
  static constexpr std::uint32_t kFirstRuns = 4;
  static constexpr std::uint32_t kRetryEvery = 64;
  static constexpr float kWeight = 0.25f;
  enum Way { kInline = 0, kShared = 1 };
  // Nanoseconds per job, a running average; negative until measured (an unmeasured way counts as the
  // faster, so it is measured).
  float perJob_[2] = {-1.0f, -1.0f};
  std::uint32_t runs_ = 0;
};

}  // namespace Ov
