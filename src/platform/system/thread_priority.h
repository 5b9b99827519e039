#pragma once
// Raises the calling thread's scheduling priority, as far as the process may (an unprivileged process
// may only lower it, so this often changes nothing). True when the priority was raised.
namespace vemra::platform {

bool RaiseCurrentThreadPriority();

}  // namespace vemra::platform
