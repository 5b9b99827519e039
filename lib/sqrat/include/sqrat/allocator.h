#pragma once
// Allocator policies: how a script instance owns (or refers to) its native object.
//
// A policy A for native type T is a struct of static functions:
//   kHasConstructor                   whether the class gets a script `constructor`
//   SQInteger New(HSQUIRRELVM)        that constructor; slot 1 is the instance, any arguments are ignored
//   T* NativeOf(SQUserPointer up)     the object an instance's user pointer leads to (null: none)
//   std::shared_ptr<void> OwnerOf(up) the owner of a shared object; empty for other policies
//   bool Copy(vm, idx, const T&)      fills the fresh instance at idx with a copy of a native value
//   bool Reference(vm, idx, T*)       ... with a reference to an object it does not own (no release hook)
//   bool Share(vm, idx, const std::shared_ptr<void>&)  ... with shared ownership of an object holding a T
// and, optionally, `static constexpr bool kHoldsThroughPointer = true` when an instance's user pointer
// points at the object's address (the first member of what it points at), so that the machine can reach
// bound fields itself (property.h).
// A fresh instance's user pointer is null and an instance that holds an object never has a null one, so
// a second `constructor` call on a live instance changes nothing.
#include <exception>
#include <memory>
#include <new>
#include <type_traits>

#include "squirrel.h"
#include "sqrat/error.h"

namespace Sqrat {
namespace detail {

// For policies whose instance's user pointer is the object itself.
template <class T>
struct DirectHolding {
  static T* NativeOf(SQUserPointer up) noexcept { return static_cast<T*>(up); }
  static std::shared_ptr<void> OwnerOf(SQUserPointer) noexcept { return {}; }
  static bool Reference(HSQUIRRELVM vm, SQInteger idx, T* native) {
    return SQ_SUCCEEDED(sq_setinstanceup(vm, idx, native));
  }
  // Hands `object` to the instance, which frees it through `hook`.
  static void Adopt(HSQUIRRELVM vm, SQInteger idx, T* object, SQRELEASEHOOK hook) {
    sq_setinstanceup(vm, idx, object);
    sq_setreleasehook(vm, idx, hook);
  }
};

// The frame every script constructor shares: `this` must be an instance still without object; `make`
// gives it one. Native exceptions become script errors.
template <class Make>
SQInteger Construct(HSQUIRRELVM vm, Make make) {
  if (sq_gettype(vm, 1) != OT_INSTANCE) return sq_throwerror(vm, kNotStatic);
  SQUserPointer up = nullptr;
  sq_getinstanceup(vm, 1, &up, nullptr);
  if (up) return 0;
  try {
    make();
  } catch (const std::exception& e) {
    return sq_throwerror(vm, e.what());
  }
  return 0;
}

// A policy whose instances own their object outright, made and freed by Storage:
//   template <class... A> static T* Make(const A&... args)   a new T(args...)
//   static void Free(T* object)
template <class T, class Storage>
struct OwningPolicy : DirectHolding<T> {
  static constexpr bool kHasConstructor = std::is_default_constructible_v<T>;

  // A new instance holds a value-initialised T (all zeros for plain value types).
  static SQInteger New(HSQUIRRELVM vm) {
    return Construct(vm, [vm] { OwningPolicy::Adopt(vm, 1, Storage::Make(), &Release); });
  }
  static bool Copy(HSQUIRRELVM vm, SQInteger idx, const T& value) {
    if constexpr (std::is_copy_constructible_v<T>) {
      OwningPolicy::Adopt(vm, idx, Storage::Make(value), &Release);
      return true;
    } else {
      return false;
    }
  }
  static bool Share(HSQUIRRELVM vm, SQInteger idx, const std::shared_ptr<void>& object) {
    return Copy(vm, idx, *static_cast<const T*>(object.get()));
  }
  static SQInteger Release(SQUserPointer up, SQInteger) {
    Storage::Free(static_cast<T*>(up));
    return 1;
  }
};

template <class T>
struct HeapStorage {
  template <class... A>
  static T* Make(const A&... args) {
    return new T(args...);
  }
  static void Free(T* object) { delete object; }
};

}  // namespace detail

// The plain policy: the object lives on the heap, made with `new` and freed with `delete`.
template <class T>
struct DefaultAllocator : detail::OwningPolicy<T, detail::HeapStorage<T>> {};

// For classes whose instances only native code makes, by reference: no script constructor, no copies.
template <class T>
struct NoConstructor : detail::DirectHolding<T> {
  static constexpr bool kHasConstructor = false;

  static bool Copy(HSQUIRRELVM, SQInteger, const T&) { return false; }
  static bool Share(HSQUIRRELVM, SQInteger, const std::shared_ptr<void>&) { return false; }
};

}  // namespace Sqrat
