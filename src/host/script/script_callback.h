#pragma once
// Script callback slots: a script closure kept by a native object to call later.
//
// A slot holds {machine, environment, closure}. The closure carries one reference of the slot's own;
// the environment (the `this` of the call) is only remembered, its owner keeps it alive. The slot is
// empty when the closure is null. Only script closures are stored: native functions and other values
// leave the slot empty.
//
// Calls happen on the thread that runs scripts (the game thread). A failing call has already been
// reported by the machine's error handler when CallScriptCallback throws ScriptError.
#include <functional>

#include "host/script/script_error.h"
#include "host/script/script_vm.h"
#include "sqcalltruth.h"
#include "squirrel.h"

namespace Torvan {

class ScriptCallback {
 public:
  ScriptCallback() noexcept;
  // Passes the slot through ReleaseFunctionHook before releasing it, so a slot that outlives its
  // machine touches nothing.
  ~ScriptCallback();
  ScriptCallback(ScriptCallback&& other) noexcept;
  ScriptCallback& operator=(ScriptCallback&& other) noexcept;
  ScriptCallback(const ScriptCallback&) = delete;
  ScriptCallback& operator=(const ScriptCallback&) = delete;

  bool IsEmpty() const noexcept { return sq_isnull(closure); }
  // Forgets environment and closure without touching the machine.
  void Detach() noexcept;

  HSQUIRRELVM vm = nullptr;
  HSQOBJECT env;
  HSQOBJECT closure;
};

// Empties the slot (releasing what it held), then stores `closure` with `env` as environment when it is
// a script closure of `vm`.
void SetScriptCallback(ScriptCallback& slot, HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure);
// Calls the closure with the environment as `this` and no argument; the second form passes one bool.
// No result is kept. An empty slot calls nothing. Throws ScriptError when the call fails.
void CallScriptCallback(const ScriptCallback& slot);
void CallScriptCallback(const ScriptCallback& slot, bool argument);
// Releases the closure and empties the slot; an empty slot stays empty.
void ReleaseScriptCallback(ScriptCallback& slot);

// Pushes the arguments of a call (after `this`) and returns how many it pushed.
using PushScriptArguments = std::function<SQInteger(HSQUIRRELVM)>;

// The one way the engine calls a stored script function: `closure` with `env` as `this` and the
// arguments `push` adds (none when it is empty), errors raised into the machine's error handler, no
// result kept, the stack left as it was. Throws ScriptError with the machine's error text on failure.
void CallScriptClosure(HSQUIRRELVM vm, HSQOBJECT closure, HSQOBJECT env,
                       const PushScriptArguments& push = {});
// The same, answering the closure's result by script truth (null, false, 0 and 0.0 are false); the
// second form passes no argument.
bool CallScriptClosureForTruth(HSQUIRRELVM vm, HSQOBJECT closure, HSQOBJECT env,
                               const PushScriptArguments& push);
inline bool CallScriptClosureForTruth(HSQUIRRELVM vm, HSQOBJECT closure, HSQOBJECT env);

namespace detail {

// A call that started at stack top `top` failed: reports the machine's error text unless its handler
// did, and throws it.
[[noreturn, gnu::cold]] void FailScriptCall(HSQUIRRELVM vm, SQInteger top, unsigned long reportsBefore);

// Calls as CallScriptClosure describes, `push` adding the arguments; with `truth` the result's truth
// is read into it. Inlined: the call of a callback that fires each update adds no call of its own.
template <class Push>
[[gnu::always_inline]] inline void CallClosure(HSQUIRRELVM vm, HSQOBJECT closure, HSQOBJECT env, Push push,
                                               SQBool* truth) {
  const SQInteger top = sq_gettop(vm);
  sq_pushobject(vm, closure);
  sq_pushobject(vm, env);
  const SQInteger arguments = push(vm);
  const unsigned long reportsBefore = ScriptHost::ScriptErrorReportCount();
  // The truth is read from the result where the machine holds it, never pushed, read and popped.
  const SQRESULT result =
      truth ? sqx_calltruth(vm, 1 + arguments, SQTrue, truth) : sq_call(vm, 1 + arguments, SQFalse, SQTrue);
  if (SQ_FAILED(result)) [[unlikely]]
    FailScriptCall(vm, top, reportsBefore);
  sq_settop(vm, top);
}

}  // namespace detail

inline bool CallScriptClosureForTruth(HSQUIRRELVM vm, HSQOBJECT closure, HSQOBJECT env) {
  SQBool truth = SQFalse;
  detail::CallClosure(
      vm, closure, env, [](HSQUIRRELVM) { return SQInteger{0}; }, &truth);
  return truth != SQFalse;
}

}  // namespace Torvan
