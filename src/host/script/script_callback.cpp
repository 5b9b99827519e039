#include "host/script/script_callback.h"

#include <string>
#include <utility>

#include "host/script/release_hooks.h"
#include "host/script/script_vm.h"

namespace Torvan {

ScriptCallback::ScriptCallback() noexcept {
  sq_resetobject(&env);
  sq_resetobject(&closure);
}

ScriptCallback::~ScriptCallback() {
  ReleaseFunctionHook(*this);
  ReleaseScriptCallback(*this);
}

ScriptCallback::ScriptCallback(ScriptCallback&& other) noexcept
    : vm(other.vm), env(other.env), closure(other.closure) {
  other.Detach();
}

ScriptCallback& ScriptCallback::operator=(ScriptCallback&& other) noexcept {
  if (this != &other) {
    ReleaseFunctionHook(*this);
    ReleaseScriptCallback(*this);
    vm = other.vm;
    env = other.env;
    closure = other.closure;
    other.Detach();
  }
  return *this;
}

void ScriptCallback::Detach() noexcept {
  sq_resetobject(&env);
  sq_resetobject(&closure);
}

void SetScriptCallback(ScriptCallback& slot, HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
  ReleaseScriptCallback(slot);
  if (!vm || !sq_isclosure(closure)) return;
  slot.vm = vm;
  slot.env = env;
  slot.closure = closure;
  sq_addref(vm, &slot.closure);
}

void ReleaseScriptCallback(ScriptCallback& slot) {
  if (!slot.IsEmpty() && slot.vm) sq_release(slot.vm, &slot.closure);
  slot.Detach();
}

void CallScriptCallback(const ScriptCallback& slot) {
  if (slot.IsEmpty()) return;
  CallScriptClosure(slot.vm, slot.closure, slot.env);
}

void CallScriptCallback(const ScriptCallback& slot, bool argument) {
  if (slot.IsEmpty()) return;
  CallScriptClosure(slot.vm, slot.closure, slot.env, [argument](HSQUIRRELVM vm) {
    sq_pushbool(vm, argument ? SQTrue : SQFalse);
    return SQInteger{1};
  });
}

namespace {

std::string LastErrorText(HSQUIRRELVM vm) {
  const SQInteger top = sq_gettop(vm);
  sq_getlasterror(vm);
  std::string text = "unknown";
  if (SQ_SUCCEEDED(sq_tostring(vm, -1))) {
    const SQChar* chars = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(vm, -1, &chars)))
      text.assign(chars, static_cast<std::size_t>(sq_getsize(vm, -1)));
  }
  sq_settop(vm, top);
  return text;
}

}  // namespace

namespace detail {

void FailScriptCall(HSQUIRRELVM vm, SQInteger top, unsigned long reportsBefore) {
  std::string message = LastErrorText(vm);
  sq_settop(vm, top);
  // Some failures end the call before the machine reaches its handler (the native nesting limit).
  if (ScriptHost::ScriptErrorReportCount() == reportsBefore) ScriptHost::ReportScriptError(message);
  throw ScriptError(message);
}

}  // namespace detail

namespace {

// The arguments `push` adds, none when it is empty.
auto PushingAny(const PushScriptArguments& push) {
  return [&push](HSQUIRRELVM machine) { return push ? push(machine) : SQInteger{0}; };
}

}  // namespace

void CallScriptClosure(HSQUIRRELVM vm, HSQOBJECT closure, HSQOBJECT env, const PushScriptArguments& push) {
  detail::CallClosure(vm, closure, env, PushingAny(push), nullptr);
}

bool CallScriptClosureForTruth(HSQUIRRELVM vm, HSQOBJECT closure, HSQOBJECT env,
                               const PushScriptArguments& push) {
  SQBool truth = SQFalse;
  detail::CallClosure(vm, closure, env, PushingAny(push), &truth);
  return truth != SQFalse;
}

}  // namespace Torvan
