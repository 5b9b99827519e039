// The frame of a built-in native as the VM sets it up (SQVM::CallNative), for the methods and
// functions scripts call most: reading arguments and storing the result in place, without the API's
// index checks and stack growth test. CallNative has already checked the argument count and type
// mask, and leaves kNativeStackRoom free slots above the arguments.
#pragma once

#include <utility>

#include "../vm/vm.h"

namespace sqbuiltin {

// Argument k of the running native: 0 is `this`, then the arguments in order.
inline Value& native_argument(HSQUIRRELVM v, int k) { return v->stack[v->api_base + k]; }

// Number of arguments given, `this` included.
inline int native_argument_count(HSQUIRRELVM v) { return v->top - v->api_base; }

// Pushes the result of the native (one of the free slots CallNative left) and returns 1.
inline SQInteger native_return(HSQUIRRELVM v, Value&& result) {
  v->stack[v->top++] = std::move(result);
  return 1;
}
inline SQInteger native_return(HSQUIRRELVM v, const SQObject& result) {
  return native_return(v, Value(result));
}

// A built-in written once in its frameless form (SQFastNative), for the calls that still come with a
// frame (through the API, a metamethod, a bound copy). The form must not decline.
template <SQFastNative Form>
SQInteger framed_native(HSQUIRRELVM v) {
  Value result;
  Form(v, nullptr, &native_argument(v, 0), native_argument_count(v), result);
  return native_return(v, std::move(result));
}

// Pairs a registered native with its frameless form; lists end in a {nullptr} entry.
struct FastForm {
  SQFUNCTION func;
  SQFastNative fast;
};

}  // namespace sqbuiltin
