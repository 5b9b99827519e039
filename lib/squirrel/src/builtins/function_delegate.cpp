// Default delegate of functions (script and native closures): calling with an explicit `this`,
// binding an environment. The `p` forms ("protected") do not let the VM error handler see an error.
// The calls work on the VM directly: a script function called through them costs little more than a
// direct call.
#include "../vm/vm.h"
#include "delegate_tables.h"
#include "native_support.h"

namespace sqbuiltin {
namespace {

// Calls the function below the top `count` values with them as `this` and arguments, leaving its
// result on top. A plain script function takes the VM's short way, everything else the API's. A script
// function's argument count is checked first, so that a wrong one fails as this native's own error,
// as a native callee's parameter check does: the error handler does not see it when a script catches it.
SQInteger call_top(HSQUIRRELVM v, SQInteger count, bool raise_error) {
  const Value& callee = v->stack[v->top - int32_t(count) - 1];
  if (callee._type == OT_CLOSURE && !callee._unVal.pClosure->Proto()->TakesArgumentCount(int32_t(count)))
    return sq_throwerror(v, "wrong number of parameters");
  Value result;
  if (v->CallPlainAtTop(int32_t(count), raise_error, result)) {
    v->Push(result);
    return 1;
  }
  if (SQ_FAILED(sq_call(v, count, SQTrue, raise_error ? SQTrue : SQFalse))) return SQ_ERROR;
  return 1;
}

// The stack already reads [function, this, arguments...].
SQInteger call_in_place(HSQUIRRELVM v, bool raise_error) {
  return call_top(v, sq_gettop(v) - 1, raise_error);
}

// Calls the function with `this` = arr[0] and the rest of arr as arguments.
SQInteger call_with_array(HSQUIRRELVM v, bool raise_error) {
  const SQInteger count = sq_getsize(v, 2);
  if (count == 0) return sq_throwerror(v, "wrong number of parameters");
  if (SQ_FAILED(sq_reservestack(v, count + 2))) return SQ_ERROR;
  sq_push(v, 1);
  for (SQInteger i = 0; i < count; ++i) {
    sq_pushinteger(v, i);
    if (SQ_FAILED(sq_rawget(v, 2))) return sq_throwerror(v, "array resized during acall");
  }
  return call_top(v, count, raise_error);
}

SQInteger function_call(HSQUIRRELVM v) { return call_in_place(v, true); }
SQInteger function_pcall(HSQUIRRELVM v) { return call_in_place(v, false); }
SQInteger function_acall(HSQUIRRELVM v) { return call_with_array(v, true); }
SQInteger function_pacall(HSQUIRRELVM v) { return call_with_array(v, false); }

// bindenv(env): a copy of the function whose `this` is always env (held weakly).
SQInteger function_bindenv(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
  return 1;
}

}  // namespace

const SQRegFunction function_delegate[] = {
    {"call", function_call, -2, "c"},
    {"pcall", function_pcall, -2, "c"},
    {"acall", function_acall, 2, "ca"},
    {"pacall", function_pacall, 2, "ca"},
    {"bindenv", function_bindenv, 2, "c x|y|t"},
    {"weakref", method_weakref, 1, nullptr},
    {"tostring", method_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace sqbuiltin
