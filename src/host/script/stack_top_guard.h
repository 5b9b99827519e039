#pragma once

// Restores a machine's stack top when a scope ends, however it ends, so native code that pushes
// freely leaves the stack as it found it.

#include <squirrel.h>

namespace Torvan {

class StackTopGuard {
 public:
  explicit StackTopGuard(HSQUIRRELVM vm) : vm_(vm), top_(sq_gettop(vm)) {}
  ~StackTopGuard() { sq_settop(vm_, top_); }
  StackTopGuard(const StackTopGuard&) = delete;
  StackTopGuard& operator=(const StackTopGuard&) = delete;

 private:
  HSQUIRRELVM vm_;
  SQInteger top_;
};

}  // namespace Torvan
