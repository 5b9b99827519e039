#pragma once
// Whether another thread of this process is blocked, read from the kernel's view of it (/proc), so a
// test can take its next step once a thread waits on a lock, a condition or a timer, without sleeping
// and hoping that it has got there.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace vemra::testing {

// The calling thread's kernel id, the one /proc names it by.
pid_t CurrentThreadId();

// The scheduler state of thread `tid` ('R' running, 'S' asleep, ...), or 0 once it has ended.
char ThreadState(pid_t tid);

// The waits below poll until their condition holds; false when `bound` passes first (it only limits a
// failing run).
inline constexpr std::chrono::seconds kThreadWaitBound{10};

// True once thread `tid` is asleep; false when it ends first.
bool WaitUntilAsleep(pid_t tid, std::chrono::seconds bound = kThreadWaitBound);

// True once thread `tid` has ended.
bool WaitUntilEnded(pid_t tid, std::chrono::seconds bound = kThreadWaitBound);

// The id of the thread that has given itself `name`, once one has; 0 when none has.
pid_t WaitForThreadNamed(const std::string& name, std::chrono::seconds bound = kThreadWaitBound);

}  // namespace vemra::testing
