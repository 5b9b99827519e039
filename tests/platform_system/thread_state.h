#pragma once
// Whether another thread of this process is blocked, read from the kernel's view of it (/proc), so a
// test can take its next step once a thread waits on a lock, a condition or a timer, without sleeping
// and hoping that it has got there.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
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

// The waits below poll until their condition holds; false when `bound` passes first (it only limits a
// failing run).
inline constexpr std::chrono::seconds kThreadWaitBound{10};

// True once thread `tid` is asleep; false when it ends first.
inline bool WaitUntilAsleep(pid_t tid, std::chrono::seconds bound = kThreadWaitBound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const char state = ThreadState(tid);
    if (state == 'S') return true;
    if (state == 0 || std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
}

// True once thread `tid` has ended.
inline bool WaitUntilEnded(pid_t tid, std::chrono::seconds bound = kThreadWaitBound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (ThreadState(tid) != 0) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// The id of the thread that has given itself `name`, once one has; 0 when none has.
inline pid_t WaitForThreadNamed(const std::string& name, std::chrono::seconds bound = kThreadWaitBound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  do {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
      std::ifstream comm(task.path() / "comm");
      std::string taskName;
      if (std::getline(comm, taskName) && taskName == name) return std::stoi(task.path().filename().string());
    }
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < giveUp);
  return 0;
}

}  // namespace vemra::testing
