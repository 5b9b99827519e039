#pragma once
// Function: a script function stored by native code to call later, with the environment it is called
// on (the `this` of the call). The function is held with a reference of its own; the environment is
// only remembered (its owner keeps it alive). Calls run on the machine's home VM (machine.h), so a
// Function made on a script thread outlives it. Calls raise script errors into the machine's error
// handler and throw Sqrat::Exception with the error's text.
#include <string>
#include <utility>

#include "squirrel.h"
#include "sqrat/error.h"
#include "sqrat/exception.h"
#include "sqrat/machine.h"
#include "sqrat/object.h"
#include "sqrat/var.h"

namespace Sqrat {

class Function {
 public:
  Function() noexcept {
    sq_resetobject(&env_);
    sq_resetobject(&closure_);
  }
  // Slot `name` of `env` (null when it is no function), called with `env` as `this`.
  Function(const Object& env, const SQChar* name) : Function() {
    Object slot = env.GetSlot(name);
    if (slot.GetType() == OT_CLOSURE || slot.GetType() == OT_NATIVECLOSURE)
      Hold(env.GetVM(), env.GetObject(), slot.GetObject());
  }
  Function(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) : Function() { Hold(vm, env, closure); }
  Function(const Function& other) : Function() { Hold(other.vm_, other.env_, other.closure_); }
  Function(Function&& other) noexcept : vm_(other.vm_), env_(other.env_), closure_(other.closure_) {
    sq_resetobject(&other.env_);
    sq_resetobject(&other.closure_);
  }
  Function& operator=(Function other) noexcept {
    std::swap(vm_, other.vm_);
    std::swap(env_, other.env_);
    std::swap(closure_, other.closure_);
    return *this;
  }
  ~Function() { Release(); }

  bool IsNull() const noexcept { return sq_isnull(closure_); }

  void Release() noexcept {
    if (vm_ && ISREFCOUNTED(sq_type(closure_))) sq_release(vm_, &closure_);
    sq_resetobject(&env_);
    sq_resetobject(&closure_);
  }

  // Calls with the arguments pushed as PushVar pushes them; a script function must declare exactly
  // that many parameters, else "wrong number of parameters" is thrown without a call.
  template <class... A>
  void Execute(const A&... args) const {
    ThrowIfNull();
    const SQInteger top = sq_gettop(vm_);
    Call(false, args...);
    sq_settop(vm_, top);
  }
  template <class... A>
  void operator()(const A&... args) const {
    Execute(args...);
  }

  // The same, with the result converted to R (a result that does not convert throws).
  template <class R, class... A>
  R Evaluate(const A&... args) const {
    ThrowIfNull();
    const SQInteger top = sq_gettop(vm_);
    Call(true, args...);
    ErrorRecord errors;
    Arg<R> result(vm_, -1, errors);
    if (errors.Occurred()) {
      std::string message = errors.Message();
      sq_settop(vm_, top);
      throw Exception(std::move(message));
    }
    R value = result.Value();
    sq_settop(vm_, top);
    return value;
  }

 private:
  void Hold(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
    vm_ = HomeVM(vm);
    env_ = env;
    closure_ = closure;
    if (vm_ && ISREFCOUNTED(sq_type(closure_))) sq_addref(vm_, &closure_);
  }

  // Leaves the result on the stack when `result`; throws (stack restored by the caller's settop).
  void ThrowIfNull() const {
    if (IsNull() || !vm_) throw Exception("the function is null");
  }

  template <class... A>
  void Call(bool result, const A&... args) const {
    const SQInteger top = sq_gettop(vm_);
    sq_pushobject(vm_, closure_);
    if (sq_type(closure_) == OT_CLOSURE) {
      SQUnsignedInteger nparams = 0, nfree = 0;
      sq_getclosureinfo(vm_, -1, &nparams, &nfree);
      if (nparams != sizeof...(A) + 1) {
        sq_settop(vm_, top);
        throw Exception(kWrongParameterCount);
      }
    }
    sq_pushobject(vm_, env_);
    (PushVar(vm_, args), ...);
    if (SQ_FAILED(sq_call(vm_, sizeof...(A) + 1, result ? SQTrue : SQFalse, SQTrue))) {
      std::string message = Error::LastError(vm_);
      sq_settop(vm_, top);
      throw Exception(std::move(message));
    }
  }

  HSQUIRRELVM vm_ = nullptr;
  HSQOBJECT env_;
  HSQOBJECT closure_;
};

}  // namespace Sqrat
