#include "host/script/script_file_guard.h"

#include <string>

#include "host/files/loose_folders.h"

namespace Torvan::ScriptHost {

namespace {

// Stack of a call: 1 `this`, 2..n the arguments, then the free variable (the original function).
SQInteger GuardedFileFunction(HSQUIRRELVM vm) {
  const SQInteger original = sq_gettop(vm);
  for (SQInteger i = 2; i < original; ++i) {
    const SQChar* text = nullptr;
    if (SQ_FAILED(sq_getstring(vm, i, &text))) continue;
    const std::string path(text, static_cast<std::size_t>(sq_getsize(vm, i)));
    if (!Brel::CanonicalComponents(path)) {
      const std::string message = "path refused (absolute or with '..'): " + path;
      return sq_throwerror(vm, message.c_str());
    }
  }
  sq_push(vm, original);
  for (SQInteger i = 1; i < original; ++i) sq_push(vm, i);
  // The error, if any, is raised once, by this native's own failure.
  if (SQ_FAILED(sq_call(vm, original - 1, SQTrue, SQFalse))) return SQ_ERROR;
  return 1;
}

// Replaces container[name] (container at `container`) by its guarded form when it is a function.
void GuardSlot(HSQUIRRELVM vm, SQInteger container, const SQChar* name) {
  const SQInteger top = sq_gettop(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_SUCCEEDED(sq_rawget(vm, container)) && sq_gettype(vm, -1) == OT_NATIVECLOSURE) {
    sq_pushstring(vm, name, -1);
    sq_push(vm, -2);
    sq_newclosure(vm, GuardedFileFunction, 1);
    sq_setnativeclosurename(vm, -1, name);
    sq_rawset(vm, container);
  }
  sq_settop(vm, top);
}

}  // namespace

void GuardScriptFileAccess(HSQUIRRELVM vm) {
  const SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  const SQInteger root = sq_gettop(vm);
  for (const SQChar* name : {"loadfile", "dofile", "writeclosuretofile", "remove", "rename"})
    GuardSlot(vm, root, name);

  sq_pushstring(vm, "file", -1);
  if (SQ_SUCCEEDED(sq_rawget(vm, root)) && sq_gettype(vm, -1) == OT_CLASS)
    GuardSlot(vm, sq_gettop(vm), "constructor");
  sq_settop(vm, top);
}

}  // namespace Torvan::ScriptHost
