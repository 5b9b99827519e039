#pragma once
// Whether another thread of this process is blocked, read from the kernel's view of it (/proc), so a
// test can take its next step once a thread waits on a lock, a condition or a timer, without sleeping
// and hoping that it has got there.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace vemra::testing {

// The calling thread's kernel id, the one /proc names it by.
inline pid_t CurrentThreadId() { return gettid(); }

// The scheduler state of thread `tid` ('R' running, 'S' asleep, ...), or 0 once it has ended.
inline char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // "tid (name) S ...": the name may itself hold spaces and parentheses, so look after the last one.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? 0 : line[nameEnd + 2];
}

// True once thread `tid` is asleep; false when it ends first or `bound` passes (the bound only limits a
// failing run).
inline bool WaitUntilAsleep(pid_t tid, std::chrono::seconds bound = std::chrono::seconds(10)) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const char state = ThreadState(tid);
    if (state == 'S') return true;
    if (state == 0 || std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
}

}  // namespace vemra::testing
