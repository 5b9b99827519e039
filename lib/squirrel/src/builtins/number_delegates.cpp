// Default delegates of integers, floats and bools: conversions between the scalar types.
#include "delegate_tables.h"
#include "native_frame.h"
#include "native_support.h"
#include "string_to_number.h"

namespace sqbuiltin {
namespace {

// `this` is an integer, a float or a bool (the typemask admits nothing else).
bool fast_scalar_tofloat(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  const Value& self = args[0];
  switch (self._type) {
    case OT_FLOAT: result = self; break;
    case OT_BOOL: result = Value(self._unVal.nInteger ? 1.0f : 0.0f); break;
    default: result = Value(static_cast<SQFloat>(self._unVal.nInteger));
  }
  return true;
}
constexpr SQFUNCTION scalar_tofloat = framed_native<fast_scalar_tofloat>;

bool fast_scalar_tointeger(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  const Value& self = args[0];
  switch (self._type) {
    case OT_FLOAT: result = Value(sq_float_to_int(self._unVal.fFloat)); break;
    case OT_BOOL: result = Value(SQInteger(self._unVal.nInteger ? 1 : 0)); break;
    default: result = Value(self._unVal.nInteger);
  }
  return true;
}
constexpr SQFUNCTION scalar_tointeger = framed_native<fast_scalar_tointeger>;

// The code is truncated to one byte: (321).tochar() is "A"; a bool gives "\x01" or "\x00".
SQInteger scalar_tochar(HSQUIRRELVM v) {
  const SQChar c = static_cast<SQChar>(get_integer_argument(v, 1) & 0xFF);
  sq_pushstring(v, &c, 1);
  return 1;
}

}  // namespace

// Bools share the methods of numbers: tofloat, tointeger and tochar read them as 1 and 0.
const SQRegFunction scalar_delegate[] = {
    {"tofloat", scalar_tofloat, 1, "n|b"},     {"tostring", method_tostring, 1, "n|b"},
    {"tointeger", scalar_tointeger, 1, "n|b"}, {"tochar", scalar_tochar, 1, "n|b"},
    {"weakref", method_weakref, 1, nullptr},   {nullptr, nullptr, 0, nullptr},
};

const FastForm scalar_fast_forms[] = {
    {scalar_tofloat, fast_scalar_tofloat}, {scalar_tointeger, fast_scalar_tointeger}, {nullptr, nullptr}};

}  // namespace sqbuiltin
