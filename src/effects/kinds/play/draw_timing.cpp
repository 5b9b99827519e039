#include "effects/kinds/play/draw_timing.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "effects/runtime/core/task_scheduler.h"

namespace Ov {
namespace {

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Every draw reads the clock twice, and the monotonic clock costs two to three times a read of the
// processor's time-stamp counter. Where that counter ticks at one rate in every power state, draws are
// timed in its ticks, at a rate learnt against the monotonic clock over each thread's first draws and
// checked again every few thousand draws; until the rate is known, and elsewhere, on the monotonic clock.
#if defined(__x86_64__) || defined(__i386__)
bool InvariantTimeStampCounter() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000007u) return false;
  __cpuid(0x80000007u, a, b, c, d);
  return (d & (1u << 8)) != 0;
}

const bool kTicksUsable = InvariantTimeStampCounter();

struct DrawClock {
  static constexpr std::int64_t kLearnNanoseconds = 5'000'000;
  static constexpr std::uint32_t kDrawsBetweenChecks = 4096;

  double nanosecondsPerTick = 0.0;  // 0 until learnt
  bool anchored = false;
  std::int64_t anchorNanoseconds = 0;
  std::int64_t anchorTicks = 0;
  std::uint32_t drawsToCheck = 0;

  // The rate over the time since the anchor, once that is long enough to make read jitter negligible.
  void learn() {
    const std::int64_t ticks = std::int64_t(__rdtsc());
    const std::int64_t nanoseconds = SteadyNanoseconds();
    if (!anchored || ticks <= anchorTicks) {
      anchored = true, anchorNanoseconds = nanoseconds, anchorTicks = ticks;
      return;
    }
    if (nanoseconds - anchorNanoseconds < kLearnNanoseconds) return;
    nanosecondsPerTick = double(nanoseconds - anchorNanoseconds) / double(ticks - anchorTicks);
    drawsToCheck = kDrawsBetweenChecks;
  }
};

thread_local DrawClock tDrawClock;
#endif

}  // namespace

cTaskDrawTiming::cTaskDrawTiming(const Task& task) {
  sTask* scheduler = sTask::Instance();
  if (!scheduler || task.layer >= sTask::kLayerCount) return;
  counter_ = &scheduler->layerInfo(task.layer).counters[cTotInfo::kRender];
#if defined(__x86_64__) || defined(__i386__)
  if (kTicksUsable && tDrawClock.nanosecondsPerTick > 0.0) {
    ticks_ = true;
    start_ = std::int64_t(__rdtsc());
    return;
  }
#endif
  start_ = SteadyNanoseconds();
}

cTaskDrawTiming::~cTaskDrawTiming() {
  if (counter_ == nullptr) return;
  double nanoseconds;
#if defined(__x86_64__) || defined(__i386__)
  if (ticks_) {
    const std::int64_t ticks = std::int64_t(__rdtsc()) - start_;
    // A thread moved between processors whose counters differ a little must not take time back.
    nanoseconds = ticks > 0 ? double(ticks) * tDrawClock.nanosecondsPerTick : 0.0;
    if (--tDrawClock.drawsToCheck == 0) tDrawClock.learn();
  } else {
    nanoseconds = double(SteadyNanoseconds() - start_);
    if (kTicksUsable) tDrawClock.learn();
  }
#else
  nanoseconds = double(SteadyNanoseconds() - start_);
#endif
  counter_->items = static_cast<std::uint16_t>(counter_->items + 1);
  counter_->frameMs += static_cast<float>(nanoseconds * 1e-6);
}

}  // namespace Ov
