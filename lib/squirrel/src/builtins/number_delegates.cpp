// Default delegates of integers, floats and bools: conversions between the scalar types.
#include "delegate_tables.h"
#include "native_support.h"
#include "string_to_number.h"

namespace sqbuiltin {
namespace {

// `this` is an integer, a float or a bool (the typemask admits nothing else).
SQInteger scalar_tofloat(HSQUIRRELVM v) {
  switch (sq_gettype(v, 1)) {
    case OT_FLOAT: sq_push(v, 1); break;
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(v, 1, &b);
      sq_pushfloat(v, b ? 1.0f : 0.0f);
      break;
    }
    default: sq_pushfloat(v, static_cast<SQFloat>(get_integer_argument(v, 1))); break;
  }
  return 1;
}

SQInteger scalar_tointeger(HSQUIRRELVM v) {
  if (sq_gettype(v, 1) == OT_BOOL) {
    SQBool b = SQFalse;
    sq_getbool(v, 1, &b);
    sq_pushinteger(v, b ? 1 : 0);
  } else {
    sq_pushinteger(v, get_integer_argument(v, 1));
  }
  return 1;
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
