#pragma once
// Sqrat::Object: a script value held from native code with one strong reference of its own, released
// when the wrapper dies. A default-constructed Object is null and bound to no machine.
//
// The wrapper keeps its machine's home VM (machine.h), not the VM it was made on: made on a script
// thread, it must stay usable and releasable after that thread has died. Push() and GetSlot() work on
// the home VM's stack; code working on another VM's stack pushes with Push(vm).
#include <utility>

#include "squirrel.h"
#include "sqrat/machine.h"

namespace Sqrat {

class Object {
 public:
  Object() noexcept { sq_resetobject(&obj_); }
  // Takes a reference to `obj`, a value of the machine of `vm`.
  Object(HSQOBJECT obj, HSQUIRRELVM vm) : vm_(HomeVM(vm)), obj_(obj) { AddRef(); }
  // The value at stack index `idx` of `vm`.
  Object(HSQUIRRELVM vm, SQInteger idx) : vm_(HomeVM(vm)) {
    sq_resetobject(&obj_);
    if (SQ_FAILED(sq_getstackobj(vm, idx, &obj_))) sq_resetobject(&obj_);
    AddRef();
  }
  Object(const Object& other) : vm_(other.vm_), obj_(other.obj_) { AddRef(); }
  Object(Object&& other) noexcept : vm_(other.vm_), obj_(other.obj_) { sq_resetobject(&other.obj_); }
  Object& operator=(const Object& other) {
    if (this != &other) {
      Object copy(other);
      Swap(copy);
    }
    return *this;
  }
  Object& operator=(Object&& other) noexcept {
    if (this != &other) {
      Release();
      vm_ = other.vm_;
      obj_ = other.obj_;
      sq_resetobject(&other.obj_);
    }
    return *this;
  }
  virtual ~Object() { Release(); }

  HSQUIRRELVM GetVM() const noexcept { return vm_; }
  const HSQOBJECT& GetObject() const noexcept { return obj_; }
  SQObjectType GetType() const noexcept { return sq_type(obj_); }
  bool IsNull() const noexcept { return sq_isnull(obj_); }

  // Drops the reference; the wrapper becomes null.
  void Release() noexcept {
    if (vm_ && ISREFCOUNTED(sq_type(obj_))) sq_release(vm_, &obj_);
    sq_resetobject(&obj_);
  }
  // Forgets the value without touching the machine, for wrappers that outlive a closed machine.
  void Detach() noexcept { sq_resetobject(&obj_); }

  void Push() const { Push(vm_); }
  void Push(HSQUIRRELVM vm) const { sq_pushobject(vm, obj_); }

  // The value of slot `name` (a get that honours delegates and _get); null when it cannot be read.
  Object GetSlot(const SQChar* name) const {
    Object result;
    if (!vm_) return result;
    const SQInteger top = sq_gettop(vm_);
    Push();
    sq_pushstring(vm_, name, -1);
    if (SQ_SUCCEEDED(sq_get(vm_, -2))) result = Object(vm_, -1);
    sq_settop(vm_, top);
    return result;
  }

 protected:
  void Swap(Object& other) noexcept {
    std::swap(vm_, other.vm_);
    std::swap(obj_, other.obj_);
  }

 private:
  void AddRef() {
    if (vm_ && ISREFCOUNTED(sq_type(obj_))) sq_addref(vm_, &obj_);
  }

  HSQUIRRELVM vm_ = nullptr;
  HSQOBJECT obj_;
};

}  // namespace Sqrat
