#include "native_support.h"

#include <cstring>
#include <string>

#include "../vm/printable_value.h"
#include "native_frame.h"

namespace sqbuiltin {
namespace {

// The identity of a reference value: the object pointer its payload holds (every pointer member of the
// payload union shares that storage).
const void* object_address(const HSQOBJECT& object) {
  const void* address = nullptr;
  std::memcpy(&address, &object._unVal, sizeof address);
  return address;
}

}  // namespace

void register_functions(HSQUIRRELVM v, const SQRegFunction* functions, const FastForm* fast) {
  for (const SQRegFunction* f = functions; f->name != nullptr; ++f) {
    sq_pushstring(v, f->name, -1);
    sq_newclosure(v, f->f, 0);
    sq_setparamscheck(v, f->nparamscheck, f->typemask);
    for (const FastForm* form = fast; form && form->func; ++form)
      if (form->func == f->f) v->stack[v->top - 1]._unVal.pNativeClosure->SetFastForm(form->fast);
    sq_setnativeclosurename(v, -1, f->name);
    sq_newslot(v, -3, SQFalse);
  }
}

SQInteger get_integer_argument(HSQUIRRELVM v, SQInteger idx) {
  SQInteger i = 0;
  sq_getinteger(v, idx, &i);
  return i;
}

std::string_view get_string_argument(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* chars = nullptr;
  if (SQ_FAILED(sq_getstring(v, idx, &chars)) || chars == nullptr) return {};
  const SQInteger size = sq_getsize(v, idx);
  return {chars, static_cast<std::size_t>(size < 0 ? 0 : size)};
}

bool get_slice_range(HSQUIRRELVM v, SQInteger length, SQInteger* start, SQInteger* end) {
  *start = sq_gettop(v) >= 2 ? get_integer_argument(v, 2) : 0;
  *end = sq_gettop(v) >= 3 ? get_integer_argument(v, 3) : length;
  if (const char* error = normalise_slice_range(length, start, end)) {
    sq_throwerror(v, error);
    return false;
  }
  return true;
}

const char* normalise_slice_range(SQInteger length, SQInteger* start, SQInteger* end) {
  if (*start < 0) *start += length;
  if (*end < 0) *end += length;
  if (*start > *end) return "wrong indexes";
  if (*start < 0 || *end > length) return "slice out of range";
  return nullptr;
}

SQRESULT raise_missing_index(HSQUIRRELVM v, SQInteger key_idx) {
  HSQOBJECT key;
  sq_getstackobj(v, key_idx, &key);
  const std::string message = "the index '" + sq_printable_value(key) + "' does not exist";
  return sq_throwerror(v, message.c_str());
}

bool values_equal(HSQUIRRELVM v, SQInteger a, SQInteger b) {
  HSQOBJECT x, y;
  sq_getstackobj(v, a, &x);
  sq_getstackobj(v, b, &y);
  if (x._type != y._type) {
    if (sq_isnumeric(x) && sq_isnumeric(y)) {
      return sq_objtofloat(&x) == sq_objtofloat(&y);
    }
    return false;
  }
  switch (x._type) {
    case OT_NULL: return true;
    case OT_INTEGER: return x._unVal.nInteger == y._unVal.nInteger;
    case OT_FLOAT: {
      // Floats compare by bit pattern: -0.0 differs from 0.0 and a NaN equals itself.
      unsigned bits_x, bits_y;
      std::memcpy(&bits_x, &x._unVal.fFloat, sizeof bits_x);
      std::memcpy(&bits_y, &y._unVal.fFloat, sizeof bits_y);
      return bits_x == bits_y;
    }
    case OT_BOOL: return sq_objtobool(&x) == sq_objtobool(&y);
    case OT_STRING: return get_string_argument(v, a) == get_string_argument(v, b);
    case OT_USERPOINTER: return sq_objtouserpointer(&x) == sq_objtouserpointer(&y);
    default: return object_address(x) == object_address(y);
  }
}

SQRESULT call_function(HSQUIRRELVM v, SQInteger function_idx, SQInteger this_idx,
                       std::initializer_list<SQInteger> argument_indices, bool raise_error) {
  const SQInteger base = sq_gettop(v);
  auto absolute = [base](SQInteger idx) { return idx < 0 ? base + 1 + idx : idx; };
  sq_push(v, absolute(function_idx));
  sq_push(v, absolute(this_idx));
  for (SQInteger idx : argument_indices) sq_push(v, absolute(idx));
  const SQInteger parameter_count = 1 + static_cast<SQInteger>(argument_indices.size());
  const SQRESULT result = sq_call(v, parameter_count, SQTrue, raise_error ? SQTrue : SQFalse);
  if (SQ_FAILED(result)) {
    sq_settop(v, base);
    return result;
  }
  sq_remove(v, base + 1);  // the function stays below its result
  return result;
}

SQInteger method_weakref(HSQUIRRELVM v) {
  sq_weakref(v, 1);
  return 1;
}

SQInteger method_tostring(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_tostring(v, 1))) return SQ_ERROR;
  return 1;
}

SQInteger method_rawin(HSQUIRRELVM v) {
  sq_push(v, 2);
  const bool found = SQ_SUCCEEDED(sq_rawget(v, 1));
  if (found) sq_pop(v, 1);
  sq_pushbool(v, found ? SQTrue : SQFalse);
  return 1;
}

SQInteger method_rawget(HSQUIRRELVM v) {
  sq_push(v, 2);
  if (SQ_FAILED(sq_rawget(v, 1))) return sq_throwerror(v, "the index doesn't exist");
  return 1;
}

SQInteger method_clear(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_clear(v, 1))) return SQ_ERROR;
  return 0;
}

}  // namespace sqbuiltin
