#include "platform/system/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vemra::platform {

bool RaiseCurrentThreadPriority() {
  // On Linux a nice value belongs to the thread named by its id.
  constexpr int kRaisedNice = -10;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRaisedNice) == 0;
}

}  // namespace vemra::platform
