#include "framework/animation/sets/immediate_completion.h"

#include "host/script/script_callback.h"

namespace Torvan {

void CompleteAtOnce(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT callback, bool result) {
  if (!vm || !sq_isclosure(callback)) return;
  ScriptCallback local;
  SetScriptCallback(local, vm, env, callback);
  try {
    CallScriptCallback(local, result);
  } catch (const ScriptError&) {
  }
  ReleaseScriptCallback(local);
}

}  // namespace Torvan
