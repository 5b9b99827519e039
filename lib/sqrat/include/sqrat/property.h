#pragma once
// Properties of bound classes. Each class has a getter table (`__getTable`) and a setter table
// (`__setTable`) mapping a property name to a native closure; its `_get` and `_set` metamethods look
// the name up and call that closure with the instance (a getter: instance; a setter: instance, value).
// A name without entry throws null, so the machine raises its own missing-index error.
//
// A property closure's free variable is user data tagged kPropertyTag and laid out as Accessor<P>:
// the native body of the closure, then the field or accessor address it works on. Finding that tag,
// _get and _set run the body directly instead of making a nested script call; any other closure a
// script put into a table is called normally.
//
// Stores: a value that does not convert is stored as 0 when the property is a number, and the type
// error is raised after the store.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "squirrel.h"
#include "sqrat/allocator.h"
#include "sqrat/dispatch.h"
#include "sqrat/error.h"
#include "sqrat/var.h"

namespace Sqrat {
namespace detail {

// The body of a property: reads (pushing the value, returning 1) or writes the value at valueIdx,
// for the instance in slot 1, with the Accessor bytes at `accessor`.
using PropertyBody = SQInteger (*)(HSQUIRRELVM vm, SQInteger valueIdx, const void* accessor);

inline constexpr char kPropertyTagByte = 0;
inline SQUserPointer PropertyTag() { return const_cast<char*>(&kPropertyTagByte); }

template <class P>
struct Accessor {
  PropertyBody body;
  P address;
};

template <class P>
P AccessorAddress(const void* accessor) {
  P address;
  std::memcpy(&address, static_cast<const char*>(accessor) + offsetof(Accessor<P>, address), sizeof address);
  return address;
}

template <class P>
void PushAccessor(HSQUIRRELVM vm, PropertyBody body, P address) {
  static_assert(std::is_trivially_copyable_v<P> && std::is_standard_layout_v<Accessor<P>>);
  const Accessor<P> accessor{body, address};
  std::memcpy(sq_newuserdata(vm, sizeof accessor), &accessor, sizeof accessor);
  sq_settypetag(vm, -1, PropertyTag());
}

// The native closure of a property: stack = instance, [value,] accessor user data.
template <PropertyBody kBody, SQInteger kArguments>
SQInteger PropertyClosure(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != kArguments + 2) return sq_throwerror(vm, kWrongParameterCount);
  SQUserPointer accessor = nullptr;
  if (SQ_FAILED(sq_getuserdata(vm, kArguments + 2, &accessor, nullptr)) || !accessor) return SQ_ERROR;
  return kBody(vm, 2, accessor);
}

// The body of the property closure on top of the stack, or null when it is not one of ours.
inline PropertyBody BodyOf(HSQUIRRELVM vm) {
  if (sq_gettype(vm, -1) != OT_NATIVECLOSURE || !sq_getfreevariable(vm, -1, 0)) return nullptr;
  SQUserPointer bytes = nullptr, tag = nullptr;
  PropertyBody body = nullptr;
  if (SQ_SUCCEEDED(sq_getuserdata(vm, -1, &bytes, &tag)) && tag == PropertyTag() && bytes)
    std::memcpy(&body, bytes, sizeof body);
  return body;
}

// What the machine may read and write of a field property itself (sq_setnativefield): its kind and its
// offset in T. Only for 32-bit floats and integers of classes whose instances lead to their object
// through the user pointer, straight (the DirectHolding policies) or through an object pointer it points
// at (policies with kHoldsThroughPointer), and whose field is not reached through a virtual base (the
// offset is taken from storage that holds no object); kind 0 leaves every access to the property's
// closures.
struct NativeField {
  SQInteger kind = 0;
  SQInteger offset = 0;
};

template <class A>
inline constexpr bool kHoldsThroughPointer = requires {
  requires A::kHoldsThroughPointer;
};

template <class T, class A, class V, class Owner>
NativeField NativeFieldOf(V Owner::*field) {
  using Plain = std::remove_cv_t<V>;
  constexpr SQInteger kKind =
      std::is_same_v<Plain, float>
          ? SQ_NATIVEFIELD_FLOAT
          : (std::is_integral_v<Plain> && !std::is_same_v<Plain, bool> && sizeof(Plain) == 4
                 ? SQ_NATIVEFIELD_INT32
                 : 0);
  constexpr bool kDirect = std::is_base_of_v<DirectHolding<T>, A>;
  // Converting the member pointer is ill-formed through a virtual or ambiguous base.
  if constexpr (kKind == 0 || !(kDirect || kHoldsThroughPointer<A>) ||
                !std::is_convertible_v<V Owner::*, V T::*>) {
    return {};
  } else {
    alignas(T) unsigned char storage[sizeof(T)];
    T* object = reinterpret_cast<T*>(storage);
    const V T::*member = field;
    const char* at = reinterpret_cast<const char*>(&(object->*member));
    return {kDirect ? kKind : (kKind | SQ_NATIVEFIELD_INDIRECT),
            static_cast<SQInteger>(at - reinterpret_cast<const char*>(object))};
  }
}

// How an instance of T (policy A) reaches the fields the machine reads itself for its bound base class
// Base: the offset of the Base part in a T and SQ_NATIVEFIELD_INDIRECT for a policy holding through a
// pointer. Under the conditions of NativeFieldOf, with Base no virtual base of T; else `usable` is false
// and T's instances leave those fields to the accessors.
struct BaseFieldShift {
  bool usable = false;
  SQInteger offset = 0;
  SQInteger indirect = 0;
};

template <class T, class A, class Base>
BaseFieldShift BaseFieldShiftOf() {
  constexpr bool kDirect = std::is_base_of_v<DirectHolding<T>, A>;
  // Converting the member pointer is ill-formed through a virtual or ambiguous base.
  if constexpr (!(kDirect || kHoldsThroughPointer<A>) || !std::is_convertible_v<char Base::*, char T::*>) {
    return {};
  } else {
    alignas(T) unsigned char storage[sizeof(T)];
    T* object = reinterpret_cast<T*>(storage);
    const Base* part = object;
    return {
        true,
        static_cast<SQInteger>(reinterpret_cast<const char*>(part) - reinterpret_cast<const char*>(object)),
        kDirect ? 0 : SQInteger(SQ_NATIVEFIELD_INDIRECT)};
  }
}

// Declares for the instances of the class tagged `tag` every field that an accessor in the property
// table on top of the stack declares for those of its base class, tagged `baseTag`.
inline void DeclareInheritedFields(HSQUIRRELVM vm, SQUserPointer baseTag, SQUserPointer tag,
                                   BaseFieldShift shift) {
  if (!shift.usable) return;
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    SQInteger offset = 0, kind = 0;
    if (sq_gettype(vm, -1) == OT_NATIVECLOSURE &&
        SQ_SUCCEEDED(sq_getnativefield(vm, -1, baseTag, &offset, &kind)))
      sq_setnativefield(vm, -1, tag, shift.offset + offset,
                        (kind & ~SQInteger(SQ_NATIVEFIELD_INDIRECT)) | shift.indirect);
    sq_pop(vm, 2);
  }
  sq_poptop(vm);
}

template <class T, class V, class Owner>
SQInteger ReadField(HSQUIRRELVM vm, SQInteger, const void* accessor) {
  T* self = nullptr;
  if (const SQRESULT failed = EnterThis(vm, self); SQ_FAILED(failed)) return failed;
  PushVar(vm, static_cast<Owner*>(self)->*AccessorAddress<V Owner::*>(accessor));
  return 1;
}

template <class T, class V, class Owner>
SQInteger WriteField(HSQUIRRELVM vm, SQInteger valueIdx, const void* accessor) {
  T* self = nullptr;
  if (const SQRESULT failed = EnterThis(vm, self); SQ_FAILED(failed)) return failed;
  ErrorRecord errors;
  Arg<V> value(vm, valueIdx, errors);
  if (!errors.Occurred() || kIsNumber<V>)
    static_cast<Owner*>(self)->*AccessorAddress<V Owner::*>(accessor) = value.Value();
  return errors.Occurred() ? errors.Raise(vm) : 0;
}

// One element of an array field: the member and the element's index.
template <class V, class Owner, std::size_t N>
struct ElementAddress {
  V (Owner::*array)[N];
  std::size_t index;
};

template <class T, class V, class Owner, std::size_t N>
SQInteger ReadElement(HSQUIRRELVM vm, SQInteger, const void* accessor) {
  T* self = nullptr;
  if (const SQRESULT failed = EnterThis(vm, self); SQ_FAILED(failed)) return failed;
  const auto element = AccessorAddress<ElementAddress<V, Owner, N>>(accessor);
  PushVar(vm, (static_cast<Owner*>(self)->*element.array)[element.index]);
  return 1;
}

template <class T, class V, class Owner, std::size_t N>
SQInteger WriteElement(HSQUIRRELVM vm, SQInteger valueIdx, const void* accessor) {
  T* self = nullptr;
  if (const SQRESULT failed = EnterThis(vm, self); SQ_FAILED(failed)) return failed;
  const auto element = AccessorAddress<ElementAddress<V, Owner, N>>(accessor);
  ErrorRecord errors;
  Arg<V> value(vm, valueIdx, errors);
  if (!errors.Occurred() || kIsNumber<V>)
    (static_cast<Owner*>(self)->*element.array)[element.index] = value.Value();
  return errors.Occurred() ? errors.Raise(vm) : 0;
}

template <class T, class G>
SQInteger ReadByAccessor(HSQUIRRELVM vm, SQInteger, const void* accessor) {
  T* self = nullptr;
  if (const SQRESULT failed = EnterThis(vm, self); SQ_FAILED(failed)) return failed;
  const G getter = AccessorAddress<G>(accessor);
  auto* object = static_cast<typename Signature<G>::Class*>(self);
  return RunNative<typename Signature<G>::Result>(vm,
                                                  [&]() -> decltype(auto) { return (object->*getter)(); });
}

template <class T, class S>
SQInteger WriteByAccessor(HSQUIRRELVM vm, SQInteger valueIdx, const void* accessor) {
  using Param = typename Signature<S>::template Param<0>;
  T* self = nullptr;
  if (const SQRESULT failed = EnterThis(vm, self); SQ_FAILED(failed)) return failed;
  const S setter = AccessorAddress<S>(accessor);
  auto* object = static_cast<typename Signature<S>::Class*>(self);
  ErrorRecord errors;
  Arg<Param> value(vm, valueIdx, errors);
  if (!errors.Occurred() || kIsNumber<Bare<Param>>) {
    const SQInteger stored = RunNative<void>(vm, [&] { (object->*setter)(value.Value()); });
    if (SQ_FAILED(stored)) return stored;
  }
  return errors.Occurred() ? errors.Raise(vm) : 0;
}

// Looks key (slot 2) up in the property table at tableIdx and runs its closure for the instance in
// slot 1: the body directly when the closure is ours, else as a script call (a getter: instance; a
// setter: instance and the value at valueIdx). A missing key throws null.
inline SQInteger RunProperty(HSQUIRRELVM vm, SQInteger tableIdx, SQInteger valueIdx) {
  sq_push(vm, 2);
  if (SQ_FAILED(sq_rawget(vm, tableIdx))) {
    sq_pushnull(vm);
    return sq_throwobject(vm);
  }
  if (PropertyBody body = BodyOf(vm)) {
    SQUserPointer accessor = nullptr;
    sq_getuserdata(vm, -1, &accessor, nullptr);
    return body(vm, valueIdx, accessor);
  }
  const bool isGetter = valueIdx == 0;
  sq_settop(vm, tableIdx + 1);
  sq_push(vm, 1);
  if (!isGetter) sq_push(vm, valueIdx);
  if (SQ_FAILED(sq_call(vm, isGetter ? 1 : 2, isGetter ? SQTrue : SQFalse, SQFalse))) return SQ_ERROR;
  return isGetter ? 1 : 0;
}

}  // namespace detail

// _get(key), free variable: the getter table. Stack: instance, key, table.
inline SQInteger GetProperty(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 3) return sq_throwerror(vm, kWrongParameterCount);
  return detail::RunProperty(vm, 3, 0);
}

// _set(key, value), free variable: the setter table. Stack: instance, key, value, table.
inline SQInteger SetProperty(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 4) return sq_throwerror(vm, kWrongParameterCount);
  return detail::RunProperty(vm, 4, 3);
}

}  // namespace Sqrat
