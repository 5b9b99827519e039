#pragma once
// Frameless forms of bound functions and methods (sq_setfastmethod): the interpreter calls them with the
// arguments where they lie, without a call frame, and they convert them without the stack API. A form
// exists for a signature whose every parameter converts without the machine (numbers, enums, bools,
// strings, handles, bound classes by pointer, reference or value); a number or bool result is answered in
// place, any other is pushed as PushVar pushes it. Whatever such a form cannot take as it stands (a wrong
// count, a string where a number goes, another class, an instance without object) it declines having changed
// nothing, and the closure's own function runs and raises the error it raises today. A native's
// std::exception becomes the call's error as there.
#include <cstddef>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "squirrel.h"
#include "sqrat/class_type.h"
#include "sqrat/dispatch.h"
#include "sqrat/var.h"

namespace Sqrat {
namespace detail {

// The conversion of one parameter in a frameless call (kSupported false: the signature takes none).
// Each reads what Arg reads for the value and declines what Arg would refuse.
template <class P, class Enable = void>
struct FastArg {
  static constexpr bool kSupported = false;
};

template <class P>
struct FastArg<P, std::enable_if_t<kIsNumber<Bare<P>> && !std::is_pointer_v<std::remove_reference_t<P>>>> {
  static constexpr bool kSupported = true;
  using Plain = Bare<P>;
  bool Read(const HSQOBJECT& o) {
    if constexpr (std::is_floating_point_v<Plain>) {
      switch (o._type) {
        case OT_FLOAT: value = static_cast<Plain>(o._unVal.fFloat); return true;
        case OT_INTEGER: value = static_cast<Plain>(static_cast<SQFloat>(o._unVal.nInteger)); return true;
        case OT_BOOL: value = static_cast<Plain>(o._unVal.nInteger ? 1.0f : 0.0f); return true;
        default: return false;
      }
    } else {
      switch (o._type) {
        case OT_INTEGER:
        case OT_BOOL: value = static_cast<Plain>(o._unVal.nInteger); return true;
        case OT_FLOAT: value = static_cast<Plain>(sq_objtointeger(&o)); return true;
        default: return false;
      }
    }
  }
  Plain Value() const { return value; }
  Plain value{};
};

// A bool takes any value by its truth.
template <class P>
struct FastArg<P, std::enable_if_t<std::is_same_v<Bare<P>, bool>>> {
  static constexpr bool kSupported = true;
  bool Read(const HSQOBJECT& o) {
    switch (o._type) {
      case OT_NULL: value = false; break;
      case OT_INTEGER:
      case OT_BOOL: value = o._unVal.nInteger != 0; break;
      case OT_FLOAT: value = o._unVal.fFloat != 0.0f; break;
      default: value = true; break;
    }
    return true;
  }
  bool Value() const { return value; }
  bool value = false;
};

// Bound classes: by pointer (null allowed), by reference and by value (copied from the object).
template <class P>
struct FastArg<P, std::enable_if_t<kIsBoundClass<Bare<std::remove_pointer_t<P>>> &&
                                   (std::is_pointer_v<P> || !std::is_pointer_v<Bare<P>>)>> {
  static constexpr bool kSupported = true;
  using Class = Bare<std::remove_pointer_t<P>>;
  bool Read(const HSQOBJECT& o) {
    if constexpr (std::is_pointer_v<P>)
      if (o._type == OT_NULL) return true;
    return ClassType<Class>::Native(o, value) == InstanceLookup::kFound;
  }
  decltype(auto) Value() const {
    if constexpr (std::is_pointer_v<P>)
      return static_cast<P>(value);
    else
      return static_cast<Class&>(*value);
  }
  Class* value = nullptr;
};

// Strings take string values only (anything else goes through tostring, with the stack): const char*
// up to the first zero byte, std::string and std::string_view all bytes.
template <class P>
struct FastArg<P, std::enable_if_t<std::is_same_v<Bare<P>, const SQChar*> || kIsString<Bare<P>>>> {
  static constexpr bool kSupported = true;
  bool Read(const HSQOBJECT& o) {
    const SQChar* text = nullptr;
    SQInteger size = 0;
    if (SQ_FAILED(sq_getobjstring(&o, &text, &size))) return false;
    value = std::string_view(text, static_cast<std::size_t>(size));
    return true;
  }
  decltype(auto) Value() const {
    if constexpr (std::is_same_v<Bare<P>, const SQChar*>)
      return value.data();
    else if constexpr (std::is_same_v<Bare<P>, std::string>)
      return std::string(value);
    else
      return value;
  }
  std::string_view value;
};

// Any value as a plain handle, which the arguments keep alive for the call.
template <class P>
struct FastArg<P, std::enable_if_t<std::is_same_v<Bare<P>, HSQOBJECT>>> {
  static constexpr bool kSupported = true;
  bool Read(const HSQOBJECT& o) {
    value = o;
    return true;
  }
  const HSQOBJECT& Value() const { return value; }
  HSQOBJECT value;
};

// Results answered without the stack.
template <class R>
inline constexpr bool kPlainResult = kIsNumber<Bare<R>> || std::is_same_v<Bare<R>, bool>;

template <class S, std::size_t... I>
constexpr bool FastArguments(std::index_sequence<I...>) {
  return (FastArg<typename S::template Param<I>>::kSupported && ...);
}

// Whether signature S (Signature<F>) takes a frameless form: all of its arguments and `this` fit in the
// machine's limit of 8.
template <class S>
inline constexpr bool kFrameless = S::kArity + 1 <= 8 &&
                                   FastArguments<S>(std::make_index_sequence<S::kArity>());

template <class R>
void StoreFastResult(HSQOBJECT* result, R value) {
  using Plain = Bare<R>;
  if constexpr (std::is_same_v<Plain, bool>) {
    result->_type = OT_BOOL;
    result->_unVal.nInteger = value ? 1 : 0;
  } else if constexpr (std::is_floating_point_v<Plain>) {
    result->_type = OT_FLOAT;
    result->_unVal.fFloat = static_cast<SQFloat>(value);
  } else {
    result->_type = OT_INTEGER;
    result->_unVal.nInteger = static_cast<SQInteger>(value);
  }
}

// Converts args[1 ..] for signature S and runs `call` with them: 1 when it ran (or
// SQ_FASTRESULT_PUSHED), 0 when an argument declined, SQ_ERROR when the native threw.
template <class S, class Call, std::size_t... I>
SQInteger RunFast(HSQUIRRELVM vm, const HSQOBJECT* args, HSQOBJECT* result, Call&& call,
                  std::index_sequence<I...>) {
  using R = typename S::Result;
  (void)args;
  std::tuple<FastArg<typename S::template Param<I>>...> converted;
  if (!(std::get<I>(converted).Read(args[1 + I]) && ...)) return 0;
  try {
    if constexpr (std::is_void_v<R>) {
      call(std::get<I>(converted).Value()...);
    } else if constexpr (kPlainResult<R>) {
      StoreFastResult<R>(result, call(std::get<I>(converted).Value()...));
    } else {
      PushVar(vm, call(std::get<I>(converted).Value()...));
      return SQ_FASTRESULT_PUSHED;
    }
  } catch (const std::exception& e) {
    return sq_throwerror(vm, e.what());
  }
  return 1;
}

// The frameless form of CallFunction<F>; `data` holds the function's address.
template <class F>
SQInteger FastFunction(HSQUIRRELVM vm, const HSQOBJECT* args, SQInteger nargs, SQUserPointer data,
                       HSQOBJECT* result) {
  using S = Signature<F>;
  if (nargs != S::kArity + 1 || !data) return 0;
  F function;
  std::memcpy(&function, data, sizeof function);
  return RunFast<S>(
      vm, args, result, [function](auto&&... a) -> decltype(auto) { return function(a...); },
      std::make_index_sequence<S::kArity>());
}

// The frameless form of CallMethod<T, F>; `data` holds the member function's address.
template <class T, class F>
SQInteger FastMethod(HSQUIRRELVM vm, const HSQOBJECT* args, SQInteger nargs, SQUserPointer data,
                     HSQOBJECT* result) {
  using S = Signature<F>;
  T* self = nullptr;
  if (nargs != S::kArity + 1 || !data || ClassType<T>::Native(args[0], self) != InstanceLookup::kFound)
    return 0;
  F method;
  std::memcpy(&method, data, sizeof method);
  auto* object = static_cast<typename S::Class*>(self);
  return RunFast<S>(
      vm, args, result, [object, method](auto&&... a) -> decltype(auto) { return (object->*method)(a...); },
      std::make_index_sequence<S::kArity>());
}

// The frameless form for a bound function or method, or null when its signature takes none.
template <class F>
constexpr SQFASTMETHOD FramelessFunction() {
  if constexpr (kFrameless<Signature<F>>)
    return &FastFunction<F>;
  else
    return nullptr;
}
template <class T, class F>
constexpr SQFASTMETHOD FramelessMethod() {
  if constexpr (kFrameless<Signature<F>>)
    return &FastMethod<T, F>;
  else
    return nullptr;
}

}  // namespace detail
}  // namespace Sqrat
