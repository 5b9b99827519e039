#include "host/crash/crash_signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

namespace Brel {

ThreadCrashStack::ThreadCrashStack() {
  void* memory = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kSize);
    return;
  }
  memory_ = memory;
}

ThreadCrashStack::~ThreadCrashStack() {
  if (memory_ == nullptr) return;
  stack_t current{};
  // Only turn off the stack if it is still ours (something else may have installed one since).
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory_) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  munmap(memory_, kSize);
}

}  // namespace Brel
