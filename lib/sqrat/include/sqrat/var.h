#pragma once
// Conversions between script values and native values.
//
// Arg<T>: one argument of a bound call, read from a stack slot. A value that does not fit records a
// type error in the call's ErrorRecord and yields 0 (or no object); the call then raises the error
// instead of running the native.
//   integer types, enums  integer, float (truncated toward zero), bool (0 or 1); else "integer" error
//   float types           float, integer, bool (0 or 1); else "float" error
//   bool                  any value, by its truth (null, 0, 0.0 and false are false)
//   strings               any value, in its string form (as tostring gives it)
//   Object, HSQOBJECT     any value, held for the duration of the call
//   bound class T         an instance of T's class or of a class bound as derived from it; a pointer
//                         parameter also takes null; anything else is a type error naming the class
//   std::shared_ptr<T>    as T, from an instance that shares ownership of its object; null gives empty
//
// PushVar: a native value pushed as a script value (strings up to their first zero byte; a bound class
// by value as a new instance holding a copy, by pointer as an instance that refers to the object, by
// std::shared_ptr as an instance that shares it; null when the class is not bound in that machine).
//
// Var<T>: the same conversions for native code that reads the stack itself; its errors go to the
// machine's record (Error::Of).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "squirrel.h"
#include "sqrat/class_type.h"
#include "sqrat/error.h"
#include "sqrat/object.h"

namespace Sqrat {
namespace detail {

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
inline constexpr bool kIsNumber = (std::is_arithmetic_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool>;

template <class T>
inline constexpr bool kIsString = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>;

// A value of a bound class (not one of the script-value types above).
template <class T>
inline constexpr bool kIsBoundClass = std::is_class_v<T> && !kIsString<T> && !std::is_base_of_v<Object, T> &&
                                      !std::is_same_v<T, HSQOBJECT> && !IsSharedPtr<T>::value;

// Integers, floats (truncated as the runtime converts them) and bools (0 or 1) read as integers:
// what sq_getinteger takes, so one call reads and checks the value.
inline bool ReadInteger(HSQUIRRELVM vm, SQInteger idx, SQInteger& out) {
  return SQ_SUCCEEDED(sq_getinteger(vm, idx, &out));
}

inline bool ReadFloat(HSQUIRRELVM vm, SQInteger idx, SQFloat& out) {
  switch (sq_gettype(vm, idx)) {
    case OT_FLOAT: sq_getfloat(vm, idx, &out); return true;
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(vm, idx, &i);
      out = static_cast<SQFloat>(i);
      return true;
    }
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(vm, idx, &b);
      out = b ? 1.0f : 0.0f;
      return true;
    }
    default: return false;
  }
}

// The string form of the value at idx: the string itself, or the result of tostring left on the stack
// (so it stays alive until the native returns). Any failure of tostring is recorded.
inline std::string_view ReadString(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors) {
  if (sq_gettype(vm, idx) != OT_STRING) {
    if (SQ_FAILED(sq_tostring(vm, idx))) {
      Error::RecordTypeError(vm, idx, "string", errors);
      return {};
    }
    idx = -1;
  }
  const SQChar* text = nullptr;
  sq_getstring(vm, idx, &text);
  return {text, static_cast<std::size_t>(sq_getsize(vm, idx))};
}

template <class T>
T* ReadInstance(HSQUIRRELVM vm, SQInteger idx, bool nullAllowed, ErrorRecord& errors) {
  T* native = nullptr;
  if (nullAllowed && sq_gettype(vm, idx) == OT_NULL) return nullptr;
  if (ClassType<T>::Native(vm, idx, native) != InstanceLookup::kFound)
    Error::RecordTypeError(vm, idx, ClassType<T>::Name(vm), errors);
  return native;
}

}  // namespace detail

// Primary: numbers, enums and bound classes taken by value.
template <class T, class Enable = void>
class Arg {
  static_assert(detail::kIsNumber<T> || detail::kIsBoundClass<T>, "no conversion for this argument type");

 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors) {
    if constexpr (std::is_floating_point_v<T>) {
      SQFloat f = 0;
      if (!detail::ReadFloat(vm, idx, f)) Error::RecordTypeError(vm, idx, "float", errors);
      value_ = static_cast<T>(f);
    } else if constexpr (detail::kIsNumber<T>) {
      SQInteger i = 0;
      if (!detail::ReadInteger(vm, idx, i)) Error::RecordTypeError(vm, idx, "integer", errors);
      value_ = static_cast<T>(i);
    } else {
      value_ = detail::ReadInstance<T>(vm, idx, false, errors);
    }
  }
  decltype(auto) Value() const {
    if constexpr (detail::kIsBoundClass<T>)
      return static_cast<const T&>(*value_);
    else
      return value_;
  }

 private:
  std::conditional_t<detail::kIsBoundClass<T>, T*, T> value_{};
};

template <>
class Arg<bool> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord&) {
    SQBool b = SQFalse;
    sq_tobool(vm, idx, &b);
    value_ = b != SQFalse;
  }
  bool Value() const { return value_; }

 private:
  bool value_ = false;
};

// Strings: const char* (up to the first zero byte), std::string and std::string_view (all bytes).
template <>
class Arg<const SQChar*> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors) : text_(detail::ReadString(vm, idx, errors)) {}
  const SQChar* Value() const { return text_.data() ? text_.data() : ""; }

 private:
  std::string_view text_;
};
template <>
class Arg<std::string_view> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors) : text_(detail::ReadString(vm, idx, errors)) {}
  std::string_view Value() const { return text_; }

 private:
  std::string_view text_;
};
template <>
class Arg<std::string> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors) : text_(detail::ReadString(vm, idx, errors)) {}
  const std::string& Value() const { return text_; }

 private:
  std::string text_;
};

template <>
class Arg<HSQOBJECT> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord&) {
    sq_resetobject(&value_);
    sq_getstackobj(vm, idx, &value_);
  }
  const HSQOBJECT& Value() const { return value_; }

 private:
  HSQOBJECT value_;
};

// Object and the wrappers derived from it (Table, ...): any value, with a reference of its own.
template <class T>
class Arg<T, std::enable_if_t<std::is_base_of_v<Object, T>>> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord&) : value_(Object(vm, idx)) {}
  const T& Value() const { return value_; }

 private:
  T value_;
};

template <class T>
class Arg<std::shared_ptr<T>> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors) {
    if (sq_gettype(vm, idx) == OT_NULL) return;
    value_ = ClassType<T>::Owner(vm, idx);
    if (!value_) Error::RecordTypeError(vm, idx, ClassType<T>::Name(vm), errors);
  }
  const std::shared_ptr<T>& Value() const { return value_; }

 private:
  std::shared_ptr<T> value_;
};

// Bound classes by pointer (null allowed) and by reference.
template <class T>
class Arg<T*, std::enable_if_t<detail::kIsBoundClass<std::remove_cv_t<T>>>> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors)
      : value_(detail::ReadInstance<std::remove_cv_t<T>>(vm, idx, true, errors)) {}
  T* Value() const { return value_; }

 private:
  T* value_;
};
template <class T>
class Arg<T&, std::enable_if_t<detail::kIsBoundClass<std::remove_cv_t<T>>>> {
 public:
  Arg(HSQUIRRELVM vm, SQInteger idx, ErrorRecord& errors)
      : value_(detail::ReadInstance<std::remove_cv_t<T>>(vm, idx, false, errors)) {}
  T& Value() const { return *value_; }

 private:
  T* value_;
};

// Const references and const values of the other kinds read as the plain kind.
template <class T>
class Arg<const T&, std::enable_if_t<!detail::kIsBoundClass<T>>> : public Arg<T> {
 public:
  using Arg<T>::Arg;
};
template <class T>
class Arg<const T, std::enable_if_t<!detail::kIsBoundClass<T>>> : public Arg<T> {
 public:
  using Arg<T>::Arg;
};

// ---- pushing -------------------------------------------------------------------------------------

template <class T, class Enable = void>
struct Pusher {
  static_assert(detail::kIsNumber<T> || detail::kIsBoundClass<T>, "no conversion for this result type");
  static void Push(HSQUIRRELVM vm, const T& value) {
    if constexpr (std::is_floating_point_v<T>)
      sq_pushfloat(vm, static_cast<SQFloat>(value));
    else if constexpr (detail::kIsNumber<T>)
      sq_pushinteger(vm, static_cast<SQInteger>(value));
    else
      ClassType<T>::PushCopy(vm, value);
  }
};
template <>
struct Pusher<bool> {
  static void Push(HSQUIRRELVM vm, bool value) { sq_pushbool(vm, value ? SQTrue : SQFalse); }
};
template <>
struct Pusher<const SQChar*> {
  static void Push(HSQUIRRELVM vm, const SQChar* text) {
    if (text)
      sq_pushstring(vm, text, -1);
    else
      sq_pushnull(vm);
  }
};
template <>
struct Pusher<SQChar*> : Pusher<const SQChar*> {};
template <>
struct Pusher<std::string> {
  static void Push(HSQUIRRELVM vm, const std::string& text) { sq_pushstring(vm, text.c_str(), -1); }
};
template <>
struct Pusher<std::string_view> {
  static void Push(HSQUIRRELVM vm, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    sq_pushstring(vm, text.data(), static_cast<SQInteger>(text.size()));
  }
};
template <>
struct Pusher<HSQOBJECT> {
  static void Push(HSQUIRRELVM vm, const HSQOBJECT& value) { sq_pushobject(vm, value); }
};
template <>
struct Pusher<std::nullptr_t> {
  static void Push(HSQUIRRELVM vm, std::nullptr_t) { sq_pushnull(vm); }
};
template <class T>
struct Pusher<T, std::enable_if_t<std::is_base_of_v<Object, T>>> {
  static void Push(HSQUIRRELVM vm, const Object& value) { value.Push(vm); }
};
template <class T>
struct Pusher<T*, std::enable_if_t<detail::kIsBoundClass<std::remove_cv_t<T>>>> {
  static void Push(HSQUIRRELVM vm, T* native) {
    ClassType<std::remove_cv_t<T>>::PushReference(vm, const_cast<std::remove_cv_t<T>*>(native));
  }
};
template <class T>
struct Pusher<std::shared_ptr<T>> {
  static void Push(HSQUIRRELVM vm, const std::shared_ptr<T>& object) {
    ClassType<std::remove_cv_t<T>>::PushShared(vm, object);
  }
};

template <class T>
void PushVar(HSQUIRRELVM vm, const T& value) {
  Pusher<std::decay_t<T>>::Push(vm, value);
}

// ---- Var -----------------------------------------------------------------------------------------

template <class T>
struct Var {
  Var(HSQUIRRELVM vm, SQInteger idx) : arg(vm, idx, Error::Of(vm)), value(arg.Value()) {}
  static void push(HSQUIRRELVM vm, const T& v) { PushVar(vm, v); }

  Arg<T> arg;
  decltype(std::declval<const Arg<T>&>().Value()) value;
};

}  // namespace Sqrat
