// Default delegates of integers, floats and bools: conversions between the scalar types.
#include "delegate_tables.h"
#include "native_frame.h"
#include "native_support.h"
#include "string_to_number.h"

namespace sqbuiltin {
namespace {

// `this` is an integer, a float or a bool (the typemask admits nothing else).
SQInteger scalar_tofloat(HSQUIRRELVM v) {
  const Value& self = native_argument(v, 0);
  switch (self._type) {
    case OT_FLOAT: return native_return(v, self);
    case OT_BOOL: return native_return(v, Value(self._unVal.nInteger ? 1.0f : 0.0f));
    default: return native_return(v, Value(static_cast<SQFloat>(self._unVal.nInteger)));
  }
}

SQInteger scalar_tointeger(HSQUIRRELVM v) {
  const Value& self = native_argument(v, 0);
  switch (self._type) {
    case OT_FLOAT: return native_return(v, Value(sq_float_to_int(self._unVal.fFloat)));
    case OT_BOOL: return native_return(v, Value(SQInteger(self._unVal.nInteger ? 1 : 0)));
    default: return native_return(v, Value(self._unVal.nInteger));
  }
}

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

}  // namespace sqbuiltin
