#include "host/script/release_hooks.h"

#include "host/script/script_callback.h"
#include "sqrat/object.h"

namespace Torvan {

namespace {

HSQUIRRELVM releaseVm = nullptr;

void ReleaseIntoMainVm(HSQOBJECT& object) {
  if (releaseVm && ISREFCOUNTED(sq_type(object))) sq_release(releaseVm, &object);
  sq_resetobject(&object);
}

void ForgetObject(HSQOBJECT& object) { sq_resetobject(&object); }
void KeepFunction(ScriptCallback&) {}
void ForgetFunction(ScriptCallback& slot) { slot.Detach(); }
void KeepSqratObject(Sqrat::Object&) {}
void ForgetSqratObject(Sqrat::Object& object) { object.Detach(); }

}  // namespace

ReleaseObjectFunction ReleaseObjectHook = ForgetObject;
ReleaseFunctionFunction ReleaseFunctionHook = ForgetFunction;
ReleaseSqratObjectFunction ReleaseSqratObjectHook = ForgetSqratObject;

void UseLiveReleaseHooks(HSQUIRRELVM mainVm) {
  releaseVm = mainVm;
  ReleaseObjectHook = ReleaseIntoMainVm;
  ReleaseFunctionHook = KeepFunction;
  ReleaseSqratObjectHook = KeepSqratObject;
}

void UseAfterShutdownReleaseHooks() {
  ReleaseObjectHook = ForgetObject;
  ReleaseFunctionHook = ForgetFunction;
  ReleaseSqratObjectHook = ForgetSqratObject;
  releaseVm = nullptr;
}

}  // namespace Torvan
