#pragma once

// Script values that native actor objects remember without keeping them alive: an actor's own script
// instance and the environments (`this`) of its callbacks. A strong reference from a native holder would
// close a cycle (instance -> native object -> instance) that the script collector cannot see; a raw
// handle would dangle once the value is gone. A weak reference answers the value while it lives and
// nothing afterwards. Game thread only.

#include <optional>

#include "host/script/script_callback.h"
#include "squirrel.h"

namespace Torvan {

class ScriptWeakRef {
 public:
  ScriptWeakRef() noexcept;
  ~ScriptWeakRef();
  ScriptWeakRef(const ScriptWeakRef&) = delete;
  ScriptWeakRef& operator=(const ScriptWeakRef&) = delete;

  // Remembers `value` of `vm` (values without a reference count, null included, are kept as they are).
  void Set(HSQUIRRELVM vm, HSQOBJECT value);
  void Reset();
  bool IsSet() const { return vm_ != nullptr; }
  HSQUIRRELVM GetVM() const { return vm_; }
  // The value while it lives; false, leaving `value` null, once it is gone or when nothing is set.
  bool Get(HSQOBJECT& value) const;

 private:
  HSQUIRRELVM vm_ = nullptr;
  HSQOBJECT ref_;  // a weak reference, or the value itself; one reference of its own
};

// The environment (`this`) of a stored call: answered while it lives; once it is gone the first ask is
// reported on the debug output and every ask answers false, so the caller skips the call.
class WeakEnvironment {
 public:
  void Set(HSQUIRRELVM vm, HSQOBJECT env);
  void Reset();
  bool Get(HSQOBJECT& env) const;

 private:
  ScriptWeakRef ref_;
  mutable bool reported_ = false;
};

// A script callback slot whose environment is held weakly: while the environment lives it calls as
// Torvan::ScriptCallback does; once it is gone the call is skipped, and the first skip is reported on
// the debug output.
class WeakEnvCallback {
 public:
  // Empties the slot, then stores `closure` when it is a script closure.
  void Set(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure);
  void Release();
  bool IsEmpty() const { return slot_.IsEmpty(); }

  // Calls with no argument. Throws ScriptError when the call fails.
  void Call() const;
  // Calls with no argument and answers the result's script truth; nothing when no call was made.
  std::optional<bool> CallForTruth() const;

 private:
  ScriptCallback slot_;
  WeakEnvironment env_;
};

}  // namespace Torvan
