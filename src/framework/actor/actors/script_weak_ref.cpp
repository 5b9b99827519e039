#include "framework/actor/actors/script_weak_ref.h"

#include "host/script/release_hooks.h"
#include "platform/services/debug_output.h"

namespace Torvan {

ScriptWeakRef::ScriptWeakRef() noexcept { sq_resetobject(&ref_); }

ScriptWeakRef::~ScriptWeakRef() { Reset(); }

void ScriptWeakRef::Set(HSQUIRRELVM vm, HSQOBJECT value) {
  Reset();
  if (!vm) return;
  vm_ = vm;
  sq_pushobject(vm, value);
  sq_weakref(vm, -1);
  sq_getstackobj(vm, -1, &ref_);
  sq_addref(vm, &ref_);
  sq_pop(vm, 2);
}

void ScriptWeakRef::Reset() {
  // Through the hook: after shutdown the handle is only forgotten.
  if (vm_) ReleaseObjectHook(ref_);
  sq_resetobject(&ref_);
  vm_ = nullptr;
}

bool ScriptWeakRef::Get(HSQOBJECT& value) const {
  sq_resetobject(&value);
  if (!vm_) return false;
  if (sq_type(ref_) != OT_WEAKREF) {
    value = ref_;
    return true;
  }
  sq_pushobject(vm_, ref_);
  sq_getweakrefval(vm_, -1);
  sq_getstackobj(vm_, -1, &value);
  sq_pop(vm_, 2);
  return !sq_isnull(value);
}

void WeakEnvCallback::Set(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
  Release();
  SetScriptCallback(slot_, vm, env, closure);
  if (!slot_.IsEmpty()) env_.Set(vm, env);
}

void WeakEnvCallback::Release() {
  ReleaseScriptCallback(slot_);
  env_.Reset();
}

void WeakEnvironment::Set(HSQUIRRELVM vm, HSQOBJECT env) {
  ref_.Set(vm, env);
  reported_ = false;
}

void WeakEnvironment::Reset() {
  ref_.Reset();
  reported_ = false;
}

bool WeakEnvironment::Get(HSQOBJECT& env) const {
  if (ref_.Get(env)) return true;
  if (ref_.IsSet() && !reported_) {
    reported_ = true;
    vemra::platform::WriteDebugOutput(
        "the environment of an actor callback is gone; its calls are skipped\n");
  }
  return false;
}

void WeakEnvCallback::Call() const {
  HSQOBJECT env;
  if (slot_.IsEmpty() || !env_.Get(env)) return;
  CallScriptClosure(slot_.vm, slot_.closure, env);
}

std::optional<bool> WeakEnvCallback::CallForTruth() const {
  HSQOBJECT env;
  if (slot_.IsEmpty() || !env_.Get(env)) return std::nullopt;
  return CallScriptClosureForTruth(slot_.vm, slot_.closure, env);
}

}  // namespace Torvan
