#pragma once
// Torvan::SqFunctionHolder: a script function shared by native objects through std::shared_ptr (actors
// and their groups), made from the pool allocator.
//
// Fields: machine (always the main machine), closure (one reference of its own), environment (the
// `this` of a call, no reference). When the last owner lets go the closure goes through
// ReleaseObjectHook. Every live holder is known, so that shutdown can release their closures while the
// machine is still open; a holder destroyed later touches nothing.
#include <memory>

#include "host/script/script_callback.h"
#include "squirrel.h"

namespace Torvan {

class SqFunctionHolder {
 public:
  // A holder of `closure` (a script or native closure; anything else gives an empty holder) on the main
  // machine. Empty as well while the script callbacks are not live.
  static std::shared_ptr<SqFunctionHolder> Create(HSQOBJECT env, HSQOBJECT closure);

  SqFunctionHolder(HSQOBJECT env, HSQOBJECT closure);
  ~SqFunctionHolder();
  SqFunctionHolder(const SqFunctionHolder&) = delete;
  SqFunctionHolder& operator=(const SqFunctionHolder&) = delete;

  bool IsEmpty() const noexcept { return sq_isnull(closure_); }
  HSQUIRRELVM GetVM() const noexcept { return vm_; }

  // Calls the closure with the environment as `this` and the arguments `push` adds. An empty holder
  // calls nothing. Throws ScriptError when the call fails.
  void Call(const PushScriptArguments& push = {}) const;
  // Calls the closure with the environment as `this` and no argument and answers the script truth of
  // its result (null, false, 0 and 0.0 are false). Throws ScriptError when the call fails, and when the
  // holder holds nothing to call (reported like a failed call).
  bool CallBool() const {
    if (IsEmpty()) [[unlikely]]
      FailNothingToCall();
    return CallScriptClosureForTruth(vm_, closure_, env_);
  }

  // Shutdown: releases the closure of every live holder into the main machine and empties them.
  static void ReleaseAll();

 private:
  [[noreturn]] static void FailNothingToCall();

  HSQUIRRELVM vm_ = nullptr;
  HSQOBJECT closure_;
  HSQOBJECT env_;
};

}  // namespace Torvan
