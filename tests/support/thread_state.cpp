#include "support/thread_state.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace vemra::testing {

pid_t CurrentThreadId() { return gettid(); }

char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // "tid (name) S ...": the name may itself hold spaces and parentheses, so look after the last one.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? 0 : line[nameEnd + 2];
}

bool WaitUntilAsleep(pid_t tid, std::chrono::seconds bound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const char state = ThreadState(tid);
    if (state == 'S') return true;
    if (state == 0 || std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
}

bool WaitUntilEnded(pid_t tid, std::chrono::seconds bound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  while (ThreadState(tid) != 0) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

pid_t WaitForThreadNamed(const std::string& name, std::chrono::seconds bound) {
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
