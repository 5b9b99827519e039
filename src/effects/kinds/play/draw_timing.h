#pragma once

// The draw stopwatch of a task's scheduler layer, as every kind's render opens it first: the draw's
// time and one item count also when the draw leaves early.
//
// A draw dispatch that calls several tasks' draws in a row opens a cTaskDrawRun around them. Inside it
// a render's stopwatch only counts its item, and the run reads the clock where the draws' layer changes
// and at its end: a layer's render time is then the stretches its draws ran, read once per stretch
// instead of twice a draw.

#include <cstdint>

namespace Ov {

class Task;
class cPerformanceCounterBase;

// A reading of the draw clock: time-stamp ticks, or nanoseconds of the monotonic clock.
struct DrawClockReading {
  std::int64_t value = 0;
  bool ticks = false;
};

class cTaskDrawTiming {
 public:
  // Times nothing when no scheduler runs or the task sits on no layer of it.
  explicit cTaskDrawTiming(const Task& task);
  ~cTaskDrawTiming();
  cTaskDrawTiming(const cTaskDrawTiming&) = delete;
  cTaskDrawTiming& operator=(const cTaskDrawTiming&) = delete;

 private:
  cPerformanceCounterBase* counter_ = nullptr;  // null also inside a run, which times the draw
  DrawClockReading start_;
};

// Consecutive task draws on the calling thread. A run opened inside another leaves the outer one in
// charge.
class cTaskDrawRun {
 public:
  cTaskDrawRun();
  ~cTaskDrawRun();
  cTaskDrawRun(const cTaskDrawRun&) = delete;
  cTaskDrawRun& operator=(const cTaskDrawRun&) = delete;

 private:
  bool outermost_ = false;
};

}  // namespace Ov
