#pragma once
// The native closures behind bound functions, methods and properties, and the metamethods every bound
// class gets.
//
// Stack of a bound call with N declared arguments: slot 1 `this`, slots 2..N+1 the arguments, slot N+2
// the closure's free variable (a user-data copy of the function or member address). Dispatch:
//   1. the stack holds exactly N + 2 values, else "wrong number of parameters";
//   2. methods: `this` must be an instance holding an object, else "this function isn't static", and
//      its class must be the bound class or derive from it, else a type error;
//   3. arguments are converted in order (var.h); the first failure is raised and the native not run;
//   4. the result is pushed and 1 returned; a native without result returns 0 (the script sees null).
// A native's exception becomes the script error of the call.
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "squirrel.h"
#include "sqrat/class_type.h"
#include "sqrat/error.h"
#include "sqrat/object.h"
#include "sqrat/var.h"

namespace Sqrat {
namespace detail {

// Decomposes function and member-function pointers.
template <class R, class C, class... A>
struct SignatureOf {
  using Result = R;
  using Class = C;
  static constexpr SQInteger kArity = sizeof...(A);
  template <std::size_t I>
  using Param = std::tuple_element_t<I, std::tuple<A...>>;
};
template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> : SignatureOf<R, void, A...> {};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : SignatureOf<R, void, A...> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> : SignatureOf<R, C, A...> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : SignatureOf<R, const C, A...> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : SignatureOf<R, C, A...> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : SignatureOf<R, const C, A...> {};

// A closure's free variable: the bytes of a function, member-function or member-data pointer.
template <class P>
void PushAddress(HSQUIRRELVM vm, P address) {
  static_assert(std::is_trivially_copyable_v<P>);
  std::memcpy(sq_newuserdata(vm, sizeof address), &address, sizeof address);
}
template <class P>
P ReadAddress(HSQUIRRELVM vm, SQInteger idx) {
  SQUserPointer bytes = nullptr;
  P address{};
  if (SQ_SUCCEEDED(sq_getuserdata(vm, idx, &bytes, nullptr)) && bytes)
    std::memcpy(&address, bytes, sizeof address);
  return address;
}

// Marks a closure without free variable for AddNamedClosure.
struct NoAddress {};
inline constexpr NoAddress kNoAddress{};

// Adds slot `name` = a native closure of `function` (with `address` as its free variable) to `target`,
// a table or class; `frameless`, when given, is its frameless form (frameless.h).
template <class P>
void AddNamedClosure(const Object& target, const SQChar* name, SQFUNCTION function, P address,
                     SQFASTMETHOD frameless = nullptr) {
  HSQUIRRELVM vm = target.GetVM();
  const SQInteger top = sq_gettop(vm);
  target.Push();
  sq_pushstring(vm, name, -1);
  if constexpr (std::is_same_v<P, NoAddress>) {
    sq_newclosure(vm, function, 0);
  } else {
    PushAddress(vm, address);
    sq_newclosure(vm, function, 1);
  }
  sq_setnativeclosurename(vm, -1, name);
  if (frameless) sq_setfastmethod(vm, -1, frameless);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

// `this` of a method of bound class T, or the error the call raises.
template <class T>
T* ReadThis(HSQUIRRELVM vm, ErrorRecord& errors) {
  T* self = nullptr;
  switch (ClassType<T>::Native(vm, 1, self)) {
    case InstanceLookup::kFound: break;
    case InstanceLookup::kWrongClass: Error::RecordTypeError(vm, 1, ClassType<T>::Name(vm), errors); break;
    default: errors.Record(kNotStatic); break;
  }
  return self;
}

// `this` of a method, getter or setter of bound class T must be a suitable instance: SQ_OK, or the
// raised error to return.
template <class T>
SQRESULT EnterThis(HSQUIRRELVM vm, T*& self) {
  ErrorRecord errors;
  self = ReadThis<T>(vm, errors);
  return errors.Occurred() ? errors.Raise(vm) : SQ_OK;
}

template <class R, class Call>
SQInteger RunNative(HSQUIRRELVM vm, Call&& call) {
  try {
    if constexpr (std::is_void_v<R>) {
      call();
      return 0;
    } else {
      PushVar(vm, call());
      return 1;
    }
  } catch (const std::exception& e) {
    return sq_throwerror(vm, e.what());
  }
}

// Converts the arguments of signature S from slot 2 on and runs `call` with them.
template <class S, class Call, std::size_t... I>
SQInteger CallWithArgs(HSQUIRRELVM vm, ErrorRecord& errors, Call&& call, std::index_sequence<I...>) {
  std::tuple<Arg<typename S::template Param<I>>...> args{
      Arg<typename S::template Param<I>>(vm, static_cast<SQInteger>(2 + I), errors)...};
  if (errors.Occurred()) return errors.Raise(vm);
  return RunNative<typename S::Result>(
      vm, [&]() -> decltype(auto) { return call(std::get<I>(args).Value()...); });
}

}  // namespace detail

// A plain native function F bound as a closure whose free variable is its address.
template <class F>
SQInteger CallFunction(HSQUIRRELVM vm) {
  using S = detail::Signature<F>;
  if (sq_gettop(vm) != S::kArity + 2) return sq_throwerror(vm, kWrongParameterCount);
  const F function = detail::ReadAddress<F>(vm, S::kArity + 2);
  ErrorRecord errors;
  return detail::CallWithArgs<S>(
      vm, errors,
      [function](auto&&... args) -> decltype(auto) {
        return function(std::forward<decltype(args)>(args)...);
      },
      std::make_index_sequence<S::kArity>());
}

// A member function F of T (or of a base of T) bound as a method of T's class.
template <class T, class F>
SQInteger CallMethod(HSQUIRRELVM vm) {
  using S = detail::Signature<F>;
  if (sq_gettop(vm) != S::kArity + 2) return sq_throwerror(vm, kWrongParameterCount);
  T* self = nullptr;
  if (const SQRESULT failed = detail::EnterThis(vm, self); SQ_FAILED(failed)) return failed;
  ErrorRecord errors;
  const F method = detail::ReadAddress<F>(vm, S::kArity + 2);
  auto* object = static_cast<typename S::Class*>(self);
  return detail::CallWithArgs<S>(
      vm, errors,
      [object, method](auto&&... args) -> decltype(auto) {
        return (object->*method)(std::forward<decltype(args)>(args)...);
      },
      std::make_index_sequence<S::kArity>());
}

// ---- metamethods of every bound class --------------------------------------------------------------

inline SQInteger WeakRef(HSQUIRRELVM vm) {
  sq_weakref(vm, 1);
  return 1;
}

// _typeof(), free variable: the class's script name.
inline SQInteger TypeOf(HSQUIRRELVM vm) {
  sq_push(vm, -1);
  return 1;
}

// _cloned(original): `clone` makes the new instance without object; it gets a copy of the original's
// value, or one more reference to a shared object, as the class's policy pushes native values.
inline SQInteger CloneInstance(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 2 || sq_gettype(vm, 1) != OT_INSTANCE || sq_gettype(vm, 2) != OT_INSTANCE) return 0;
  SQUserPointer tag = nullptr, originalTag = nullptr, up = nullptr, originalUp = nullptr;
  if (SQ_FAILED(sq_gettypetag(vm, 1, &tag)) || !ClassRegistry::Get().IsRecord(tag)) return 0;
  if (SQ_FAILED(sq_gettypetag(vm, 2, &originalTag)) || originalTag != tag) return 0;
  sq_getinstanceup(vm, 1, &up, nullptr);
  sq_getinstanceup(vm, 2, &originalUp, nullptr);
  const ClassData* data = static_cast<const ClassData*>(tag);
  void* native = data->NativeOf(originalUp);
  if (up || !native) return 0;
  try {
    const std::shared_ptr<void> owner = data->OwnerOf(originalUp);
    if (owner)
      data->FillShared(vm, 1, owner);
    else
      data->FillCopy(vm, 1, native);
  } catch (const std::exception& e) {
    return sq_throwerror(vm, e.what());
  }
  return 0;
}

}  // namespace Sqrat
