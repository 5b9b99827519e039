#pragma once
// ClassType<T>: what native code needs of a bound class in one machine: its record, the native object
// behind an instance (type-checked against the instance's class and its bound bases), and pushing new
// instances of it.
#include <memory>
#include <type_traits>

#include "sqrat/class_data.h"

namespace Sqrat {

enum class InstanceLookup {
  kFound,
  kNotInstance,  // the value is no instance at all
  kEmpty,        // an instance of a suitable class that holds no native object
  kWrongClass,   // an instance whose class is neither T's class nor derived from it
};

template <class T>
class ClassType {
 public:
  // T's record in the machine of `vm`; null when T is not bound there.
  static const ClassData* Get(HSQUIRRELVM vm) {
    const void* state = StateKey(vm);
    if (cached_ && cached_->State() == state) return cached_;
    const ClassData* data = ClassRegistry::Get().Find(state, kTypeId<T>);
    if (data) cached_ = data;
    return data;
  }

  // The script name of T's class in `vm`, for error texts; "instance" when T is not bound there.
  static const char* Name(HSQUIRRELVM vm) {
    const ClassData* data = Get(vm);
    return data ? data->Name() : "instance";
  }

  static InstanceLookup Native(HSQUIRRELVM vm, SQInteger idx, T*& native) {
    native = nullptr;
    SQUserPointer tag = nullptr, up = nullptr;
    if (SQ_FAILED(sq_getinstancetagup(vm, idx, &tag, &up))) return InstanceLookup::kNotInstance;
    return Resolve(tag, up, native);
  }
  // The same for a value held outside the stack (a frameless call's argument).
  static InstanceLookup Native(const HSQOBJECT& value, T*& native) {
    native = nullptr;
    SQUserPointer tag = nullptr, up = nullptr;
    if (SQ_FAILED(sq_getobjinstanceup(&value, &tag, &up))) return InstanceLookup::kNotInstance;
    return Resolve(tag, up, native);
  }

  // The owner of a shared-policy instance's object, aliased to T; empty for other instances.
  static std::shared_ptr<T> Owner(HSQUIRRELVM vm, SQInteger idx) {
    T* native = nullptr;
    if (Native(vm, idx, native) != InstanceLookup::kFound) return {};
    SQUserPointer tag = nullptr, up = nullptr;
    sq_gettypetag(vm, idx, &tag);
    sq_getinstanceup(vm, idx, &up, nullptr);
    std::shared_ptr<void> owner = static_cast<const ClassData*>(tag)->OwnerOf(up);
    if (!owner) return {};
    return std::shared_ptr<T>(std::move(owner), native);
  }

  // Each push leaves one value: the new instance, or null when T is not bound in `vm` or its policy
  // cannot make the instance.
  static void PushCopy(HSQUIRRELVM vm, const T& value) {
    PushNew(vm, [&](const ClassData& data) { return data.FillCopy(vm, -1, &value); });
  }
  // An instance that refers to `native` without owning it.
  static void PushReference(HSQUIRRELVM vm, T* native) {
    if (!native) return sq_pushnull(vm);
    PushNew(vm, [&](const ClassData& data) { return data.FillReference(vm, -1, native); });
  }
  // An instance that shares ownership of the object (a copy of it for policies that do not share).
  static void PushShared(HSQUIRRELVM vm, const std::shared_ptr<T>& object) {
    if (!object) return sq_pushnull(vm);
    const std::shared_ptr<void> any = std::const_pointer_cast<std::remove_cv_t<T>>(object);
    PushNew(vm, [&](const ClassData& data) { return data.FillShared(vm, -1, any); });
  }

  // Called by a record when it dies, so that no stale address is taken for T's record.
  static void Forget(const ClassData* data) noexcept {
    if (cached_ == data) cached_ = nullptr;
  }

 private:
  template <class Fill>
  static void PushNew(HSQUIRRELVM vm, Fill fill) {
    const ClassData* data = Get(vm);
    if (!data) return sq_pushnull(vm);
    const HSQOBJECT classObject = data->ClassObject();
    if (SQ_FAILED(sq_newinstance(vm, &classObject))) return sq_pushnull(vm);
    if (!fill(*data)) {
      sq_poptop(vm);
      sq_pushnull(vm);
    }
  }

  // The native object of an instance whose class has type tag `tag` and whose user pointer is `up`.
  static InstanceLookup Resolve(SQUserPointer tag, SQUserPointer up, T*& native) {
    if (!tag) return InstanceLookup::kWrongClass;
    const ClassData* data = static_cast<const ClassData*>(tag);
    if (data != cached_) {
      if (!ClassRegistry::Get().IsRecord(tag)) return InstanceLookup::kWrongClass;
      if (data->Type() == kTypeId<T>) cached_ = data;
    }
    void* object = data->NativeOf(up);
    while (data->Type() != kTypeId<T> && !data->ToNativeBase(kTypeId<T>, object)) {
      if (!data->Base()) return InstanceLookup::kWrongClass;
      if (object) object = data->ToBase(object);
      data = data->Base();
    }
    if (!object) return InstanceLookup::kEmpty;
    native = static_cast<T*>(object);
    return InstanceLookup::kFound;
  }

  static inline const ClassData* cached_ = nullptr;  // the record of the machine last asked about
};

}  // namespace Sqrat
