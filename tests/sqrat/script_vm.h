#pragma once
// A machine for binding tests: runs script text and reports its result or error text.
#include <sqrat.h>

#include <string>
#include <string_view>

namespace vemra::test {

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
  std::string Run(std::string_view source) { return Call(source, false); }

  // The value of `expression` converted to T (a test fails on any error through the returned text).
  template <class T>
  T Eval(const std::string& expression) {
    const SQInteger top = sq_gettop(vm_);
    lastError_ = Call("return (" + expression + ");", true);
    T value{};
    if (lastError_.empty()) value = Sqrat::Var<T>(vm_, -1).value;
    sq_settop(vm_, top);
    return value;
  }
  const std::string& LastError() const { return lastError_; }

 private:
  std::string Call(std::string_view source, bool keepResult) {
    const SQInteger top = sq_gettop(vm_);
    if (SQ_FAILED(
            sq_compilebuffer(vm_, source.data(), static_cast<SQInteger>(source.size()), "test", SQFalse))) {
      std::string error = "compile: " + Sqrat::Error::LastError(vm_);
      sq_settop(vm_, top);
      return error;
    }
    sq_pushroottable(vm_);
    if (SQ_FAILED(sq_call(vm_, 1, keepResult ? SQTrue : SQFalse, SQFalse))) {
      std::string error = Sqrat::Error::LastError(vm_);
      sq_settop(vm_, top);
      return error;
    }
    if (!keepResult) sq_settop(vm_, top);
    return {};
  }

  HSQUIRRELVM vm_;
  std::string lastError_;
};

}  // namespace vemra::test
