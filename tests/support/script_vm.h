#pragma once

// A bare machine of its own for binding tests: runs script text and reports its result or error text.

#include "support/script_runner.h"

#include <sqrat.h>

#include <string>
#include <string_view>

namespace vemra::testing {

class ScriptVm {
 public:
  ScriptVm() : vm_(sq_open(1024)) {}
  ~ScriptVm() { Close(); }
  ScriptVm(const ScriptVm&) = delete;
  ScriptVm& operator=(const ScriptVm&) = delete;

  HSQUIRRELVM get() const { return vm_; }
  void Close() {
    if (vm_) sq_close(vm_);
    vm_ = nullptr;
  }

  // Runs `source` with the root table as `this`; "" on success, else the error's text.
  std::string Run(std::string_view source) { return ErrorText(RunScript(vm_, source)); }

  // The value of `expression` converted to T (a test fails on any error through the returned text).
  template <class T>
  T Eval(const std::string& expression) {
    const SQInteger top = sq_gettop(vm_);
    const ScriptRun run = RunScript(vm_, "return (" + expression + ");", {.keepResult = true});
    lastError_ = ErrorText(run);
    T value{};
    if (run.Ran()) value = Sqrat::Var<T>(vm_, -1).value;
    sq_settop(vm_, top);
    return value;
  }
  const std::string& LastError() const { return lastError_; }

 private:
  static std::string ErrorText(const ScriptRun& run) {
    return run.outcome == ScriptRun::Outcome::kDidNotCompile ? "compile: " + run.error : run.error;
  }

  HSQUIRRELVM vm_;
  std::string lastError_;
};

}  // namespace vemra::testing
