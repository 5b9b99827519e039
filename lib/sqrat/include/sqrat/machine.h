#pragma once
// The home VM of a machine: the VM that holders of script values (Object, Function, Script) keep,
// whichever VM of the machine they were made on. A script thread (coroutine) is a VM of its own that
// is freed with its thread object, while values and their reference counts belong to the shared
// state; so a holder made while a thread runs must not keep the thread's VM. The home VM is
//   - the main VM: the first VM the binding layer meets outside any script call (host code sets a
//     machine up on the VM sq_open gave it before it runs scripts; the public API offers no way to
//     reach the main VM from a thread);
//   - until then, when first met inside a script call (perhaps on a thread), a thread of the binding
//     layer's own, made from that VM and kept by the machine until it closes.
//
// Layout in the machine's registry table:
//   registry[userpointer(&kHomeKey)] = [ user data holding the record's address, the own thread (if any) ]
// The array keeps the own thread alive; the user data's release hook removes and deletes the record
// when the machine closes.
//
// Like the class records, the home records are used only by the thread that runs the machine's
// scripts, so nothing here is locked.
#include <unordered_map>

#include "squirrel.h"

namespace Sqrat {

// Identity of a machine's shared state (its registry table), the same for all its VMs; null while the
// machine closes (its registry is gone).
inline const void* StateKey(HSQUIRRELVM vm) {
  HSQOBJECT registry;
  sq_getregistryobject(vm, &registry);
  return sq_type(registry) == OT_TABLE ? static_cast<const void*>(registry._unVal.pTable) : nullptr;
}

namespace detail {

inline constexpr char kHomeKeyByte = 0;
inline constexpr SQInteger kOwnThreadStackSize = 1024;

struct MachineHome {
  const void* state;
  HSQUIRRELVM vm;
  bool provisional;  // vm is the binding layer's own thread, to be replaced by the main VM once met
};

class HomeRegistry {
 public:
  static HomeRegistry& Get() {
    static HomeRegistry* registry = new HomeRegistry;  // never destroyed: machines may close late
    return *registry;
  }

  MachineHome* Find(const void* state) {
    if (last_ && last_->state == state) return last_;
    auto found = byState_.find(state);
    if (found == byState_.end()) return nullptr;
    last_ = found->second;
    return last_;
  }

  // A record for the machine of `vm`, tied to its registry; `vm` is its home when `idle`.
  MachineHome* Create(HSQUIRRELVM vm, const void* state, bool idle) {
    auto* home = new MachineHome{state, vm, !idle};
    const SQInteger top = sq_gettop(vm);
    sq_pushregistrytable(vm);
    sq_pushuserpointer(vm, const_cast<char*>(&kHomeKeyByte));
    sq_newarray(vm, 0);
    *static_cast<MachineHome**>(sq_newuserdata(vm, sizeof home)) = home;
    sq_setreleasehook(vm, -1, &Forget);
    sq_arrayappend(vm, -2);
    if (home->provisional) {
      HSQUIRRELVM own = sq_newthread(vm, kOwnThreadStackSize);
      sq_setforeignptr(own, sq_getforeignptr(vm));
      sq_arrayappend(vm, -2);
      home->vm = own;
    }
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
    byState_[state] = home;
    return home;
  }

 private:
  static SQInteger Forget(SQUserPointer up, SQInteger) {
    MachineHome* home = *static_cast<MachineHome**>(up);
    HomeRegistry& registry = Get();
    auto found = registry.byState_.find(home->state);
    if (found != registry.byState_.end() && found->second == home) registry.byState_.erase(found);
    if (registry.last_ == home) registry.last_ = nullptr;
    delete home;
    return 1;
  }

  std::unordered_map<const void*, MachineHome*> byState_;
  MachineHome* last_ = nullptr;
};

}  // namespace detail

// The home VM of the machine `vm` belongs to (see above); `vm` itself while the machine closes.
inline HSQUIRRELVM HomeVM(HSQUIRRELVM vm) {
  if (!vm) return nullptr;
  const void* state = StateKey(vm);
  if (!state) return vm;
  detail::HomeRegistry& registry = detail::HomeRegistry::Get();
  const bool idle = sq_getvmstate(vm) == SQ_VMSTATE_IDLE;
  detail::MachineHome* home = registry.Find(state);
  if (!home) return registry.Create(vm, state, idle)->vm;
  if (home->provisional && idle && vm != home->vm) {
    // The own thread (idle itself between uses) stays in the registry: holders made before keep it.
    home->vm = vm;
    home->provisional = false;
  }
  return home->vm;
}

}  // namespace Sqrat
