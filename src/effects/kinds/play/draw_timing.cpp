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

// A draw outside a run reads the clock twice, and the monotonic clock costs two to three times a read of
// the processor's time-stamp counter. Where that counter ticks at one rate in every power state, draws
// are timed in its ticks, at a rate learnt against the monotonic clock over each thread's first draws and
// checked again every few thousand timed stretches; until the rate is known, and elsewhere, on the
// monotonic clock.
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
  static constexpr std::uint32_t kStretchesBetweenChecks = 4096;

  double nanosecondsPerTick = 0.0;  // 0 until learnt
  bool anchored = false;
  std::int64_t anchorNanoseconds = 0;
  std::int64_t anchorTicks = 0;
  std::uint32_t stretchesToCheck = 0;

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
    stretchesToCheck = kStretchesBetweenChecks;
  }
};

thread_local DrawClock tDrawClock;
#endif

// A reading on the fastest clock known to be usable.
DrawClockReading ReadDrawClock() {
#if defined(__x86_64__) || defined(__i386__)
  if (kTicksUsable && tDrawClock.nanosecondsPerTick > 0.0) return {std::int64_t(__rdtsc()), true};
#endif
  return {SteadyNanoseconds(), false};
}

// A reading on the clock `start` was taken on, which the rate learnt in between must not change.
DrawClockReading ReadDrawClockLike(const DrawClockReading& start) {
#if defined(__x86_64__) || defined(__i386__)
  if (start.ticks) return {std::int64_t(__rdtsc()), true};
#endif
  return {SteadyNanoseconds(), false};
}

// Adds the milliseconds between two readings of one clock to the counter's frame.
void AddStretch(cPerformanceCounterBase& counter, const DrawClockReading& start,
                const DrawClockReading& end) {
  double nanoseconds;
#if defined(__x86_64__) || defined(__i386__)
  if (start.ticks) {
    const std::int64_t ticks = end.value - start.value;
    // A thread moved between processors whose counters differ a little must not take time back.
    nanoseconds = ticks > 0 ? double(ticks) * tDrawClock.nanosecondsPerTick : 0.0;
    if (--tDrawClock.stretchesToCheck == 0) tDrawClock.learn();
  } else {
    nanoseconds = double(end.value - start.value);
    if (kTicksUsable) tDrawClock.learn();
  }
#else
  nanoseconds = double(end.value - start.value);
#endif
  counter.frameMs += static_cast<float>(nanoseconds * 1e-6);
}

cPerformanceCounterBase* RenderCounterOf(const Task& task) {
  sTask* scheduler = sTask::Instance();
  if (!scheduler || task.layer >= sTask::kLayerCount) return nullptr;
  return &scheduler->layerInfo(task.layer).counters[cTotInfo::kRender];
}

// The calling thread's open run: the layer whose draws run now and when they started.
struct OpenDrawRun {
  bool open = false;
  std::uint8_t layer = Task::kNoLayer;
  cPerformanceCounterBase* counter = nullptr;
  DrawClockReading start;

  // Most draws of a run follow one of their own layer: those only count their item. A draw on another
  // layer ends the stretch of the one before.
  void count(const Task& task) {
    if (counter == nullptr || task.layer != layer) {
      cPerformanceCounterBase* next = RenderCounterOf(task);
      if (next == nullptr) return;
      const DrawClockReading now = counter != nullptr ? ReadDrawClockLike(start) : ReadDrawClock();
      if (counter != nullptr) AddStretch(*counter, start, now);
      counter = next, layer = task.layer, start = now;
    }
    counter->items = static_cast<std::uint16_t>(counter->items + 1);
  }

  void close() {
    if (counter != nullptr) AddStretch(*counter, start, ReadDrawClockLike(start));
    *this = {};
  }
};

thread_local OpenDrawRun tDrawRun;

}  // namespace

cTaskDrawTiming::cTaskDrawTiming(const Task& task) {
  if (tDrawRun.open) {
    tDrawRun.count(task);
    return;
  }
  cPerformanceCounterBase* counter = RenderCounterOf(task);
  if (counter == nullptr) return;
  counter->items = static_cast<std::uint16_t>(counter->items + 1);
  counter_ = counter;
  start_ = ReadDrawClock();
}

cTaskDrawTiming::~cTaskDrawTiming() {
  if (counter_ != nullptr) AddStretch(*counter_, start_, ReadDrawClockLike(start_));
}

cTaskDrawRun::cTaskDrawRun() : outermost_(!tDrawRun.open) { tDrawRun.open = true; }

cTaskDrawRun::~cTaskDrawRun() {
  if (outermost_) tDrawRun.close();
}

}  // namespace Ov
