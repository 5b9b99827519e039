#include "effects/runtime/core/task.h"

namespace Ov {

void Task::end() {
  if (state == kNew || state == kRunning) state = kEnding;
}

}  // namespace Ov
