#include "effects/kinds/play/draw_timing.h"

#include "effects/runtime/core/task_scheduler.h"

namespace Ov {

cTaskDrawTiming::cTaskDrawTiming(const Task& task) {
  sTask* scheduler = sTask::Instance();
  if (scheduler && task.layer < sTask::kLayerCount)
    scope_.emplace(scheduler->layerInfo(task.layer).counters[cTotInfo::kRender]);
}

}  // namespace Ov
