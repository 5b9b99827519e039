// Default delegate of strings. Strings are byte strings and may hold zeros, so every method works on the
// explicit size, never on a terminating zero.
#include <string>

#include "delegate_tables.h"
#include "native_frame.h"
#include "native_support.h"
#include "string_to_number.h"

namespace sqbuiltin {
namespace {

// The type mask has made `this` a string for the methods below.
const SQString* self_string(HSQUIRRELVM v) { return native_argument(v, 0)._unVal.pString; }

bool fast_string_len(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  result = Value(SQInteger(args[0]._unVal.pString->len));
  return true;
}
constexpr SQFUNCTION string_len = framed_native<fast_string_len>;

SQInteger string_tointeger(HSQUIRRELVM v) {
  const auto number = parse_number_prefix(get_string_argument(v, 1));
  if (!number) return sq_throwerror(v, "cannot convert the string");
  sq_pushinteger(v, number->is_float ? float_to_int32(number->real) : number->integer);
  return 1;
}

SQInteger string_tofloat(HSQUIRRELVM v) {
  const auto number = parse_number_prefix(get_string_argument(v, 1));
  if (!number) return sq_throwerror(v, "cannot convert the string");
  sq_pushfloat(v, number->real);
  return 1;
}

SQInteger string_tostring(HSQUIRRELVM v) {
  sq_push(v, 1);
  return 1;
}

SQInteger string_slice(HSQUIRRELVM v) {
  const SQString* text = self_string(v);
  SQInteger start = 0, end = 0;
  if (!get_slice_range(v, text->len, &start, &end)) return SQ_ERROR;
  return native_return(v, v->ss->Str(text->data + start, size_t(end - start)));
}

bool fast_string_slice(SQVM* v, const SQNativeClosure*, Value* args, int32_t nargs, Value& result) {
  const SQString* text = args[0]._unVal.pString;
  SQInteger start = nargs >= 2 ? sq_tointeger(args[1]) : 0,
            end = nargs >= 3 ? sq_tointeger(args[2]) : text->len;
  if (normalise_slice_range(text->len, &start, &end)) return false;
  result = v->ss->Str(text->data + start, size_t(end - start));
  return true;
}

// find(sub [, start]): the first position at or after start, or null; a start outside [0, len) finds
// nothing.
SQInteger string_find(HSQUIRRELVM v) {
  const std::string_view text = get_string_argument(v, 1);
  const std::string_view wanted = get_string_argument(v, 2);
  const SQInteger start = sq_gettop(v) >= 3 ? get_integer_argument(v, 3) : 0;
  if (start < 0 || start >= static_cast<SQInteger>(text.size())) return 0;
  const std::size_t at = text.find(wanted, static_cast<std::size_t>(start));
  if (at == std::string_view::npos) return 0;
  sq_pushinteger(v, static_cast<SQInteger>(at));
  return 1;
}

// ASCII-only case mapping; bytes above 127 (Shift-JIS text) pass through untouched.
template <char From, char To>
SQInteger string_map_case(HSQUIRRELVM v) {
  std::string text(get_string_argument(v, 1));
  for (char& c : text) {
    if (c >= From && c <= From + ('z' - 'a')) c = static_cast<char>(c - From + To);
  }
  sq_pushstring(v, text.data(), static_cast<SQInteger>(text.size()));
  return 1;
}

}  // namespace

const SQRegFunction string_delegate[] = {
    {"len", string_len, 1, "s"},
    {"tointeger", string_tointeger, 1, "s"},
    {"tofloat", string_tofloat, 1, "s"},
    {"tostring", string_tostring, 1, "s"},
    {"slice", string_slice, -1, "s n n"},
    {"find", string_find, -2, "s s n"},
    {"tolower", string_map_case<'A', 'a'>, 1, "s"},
    {"toupper", string_map_case<'a', 'A'>, 1, "s"},
    {"weakref", method_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const FastForm string_fast_forms[] = {
    {string_len, fast_string_len}, {string_slice, fast_string_slice}, {nullptr, nullptr}};

}  // namespace sqbuiltin
