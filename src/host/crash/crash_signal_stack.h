#pragma once

// An alternate signal stack for the calling thread, so that the crash handler still runs when the
// thread crashed by overflowing its own stack. Signal stacks belong to threads: the reporter gives one
// to the thread that arms it; every other long-lived thread (game thread, workers) should hold one of
// these for its lifetime. Destruction turns the stack off again before releasing its memory.

#include <cstddef>

namespace Brel {

class ThreadCrashStack {
 public:
  // Room for the handler's stack walk and symbol lookups, with margin for sanitizer builds.
  static constexpr std::size_t kSize = 256 * 1024;

  ThreadCrashStack();
  ~ThreadCrashStack();
  ThreadCrashStack(const ThreadCrashStack&) = delete;
  ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

  // False when the memory could not be mapped or the stack not installed.
  bool Installed() const { return memory_ != nullptr; }

 private:
  void* memory_ = nullptr;
};

}  // namespace Brel
