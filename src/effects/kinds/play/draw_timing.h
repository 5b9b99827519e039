#pragma once

// The draw stopwatch of a task's scheduler layer, as every kind's render opens it first: the draw's
// time and one item count also when the draw leaves early.

#include <optional>

#include "effects/runtime/core/performance_counter.h"

namespace Ov {

class Task;

class cTaskDrawTiming {
 public:
  // Times nothing when no scheduler runs or the task sits on no layer of it.
  explicit cTaskDrawTiming(const Task& task);

 private:
  std::optional<cScopedPerformance> scope_;
};

}  // namespace Ov
