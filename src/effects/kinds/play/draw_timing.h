#pragma once

// The draw stopwatch of a task's scheduler layer, as every kind's render opens it first: the draw's
// time and one item count also when the draw leaves early.

#include <cstdint>

namespace Ov {

class Task;
class cPerformanceCounterBase;

class cTaskDrawTiming {
 public:
  // Times nothing when no scheduler runs or the task sits on no layer of it.
  explicit cTaskDrawTiming(const Task& task);
  ~cTaskDrawTiming();
  cTaskDrawTiming(const cTaskDrawTiming&) = delete;
  cTaskDrawTiming& operator=(const cTaskDrawTiming&) = delete;

 private:
  cPerformanceCounterBase* counter_ = nullptr;
  std::int64_t start_ = 0;  // a reading of the draw clock
  bool ticks_ = false;      // the reading is in time-stamp ticks, else in nanoseconds
};

}  // namespace Ov
