// Helpers shared by the native functions of the base library and the default delegates.
#pragma once

#include <initializer_list>
#include <string_view>

#include "squirrel.h"

namespace sqbuiltin {

struct FastForm;

// Adds each function of a list ending in a {nullptr} entry to the table on top of the stack, as a named
// native closure with its parameter check and, when `fast` lists one for it, its frameless form. Stack
// unchanged.
void register_functions(HSQUIRRELVM v, const SQRegFunction* functions, const FastForm* fast = nullptr);

// The integer at idx, where the typemask admitted an integer or a float (a float is truncated).
SQInteger get_integer_argument(HSQUIRRELVM v, SQInteger idx);

// The bytes of the string at idx (strings may hold zeros, so the size comes from sq_getsize).
std::string_view get_string_argument(HSQUIRRELVM v, SQInteger idx);

// The [start, end) range of slice([start [, end]]) on a sequence of `length` items, from the arguments at
// 2 and 3: negative positions count from the end, the start defaults to 0 and the end to the length. Raises
// "wrong indexes" or "slice out of range" and returns false when the range does not fit.
bool get_slice_range(HSQUIRRELVM v, SQInteger length, SQInteger* start, SQInteger* end);
// The same range from given positions, normalised in place: null when it fits, else the error text.
const char* normalise_slice_range(SQInteger length, SQInteger* start, SQInteger* end);

// Raises "the index 'KEY' does not exist" for the key at key_idx. Returns SQ_ERROR.
SQRESULT raise_missing_index(HSQUIRRELVM v, SQInteger key_idx);

// The `==` of the language: numbers by value across int and float (float against float by bit
// pattern), strings by content, everything else by identity. Never calls a metamethod.
bool values_equal(HSQUIRRELVM v, SQInteger a, SQInteger b);

// Calls the function at function_idx with `this` = the value at this_idx and the values at
// argument_indices as arguments. On success the result is pushed; on failure nothing is pushed and the
// callee's error is the last error. raise_error: whether the VM error handler sees an uncaught error.
SQRESULT call_function(HSQUIRRELVM v, SQInteger function_idx, SQInteger this_idx,
                       std::initializer_list<SQInteger> argument_indices, bool raise_error);

// Methods several default delegates share; `this` is the receiver.
SQInteger method_weakref(HSQUIRRELVM v);   // weakref()
SQInteger method_tostring(HSQUIRRELVM v);  // tostring(), honouring _tostring
SQInteger method_rawin(HSQUIRRELVM v);     // rawin(key)
SQInteger method_rawget(HSQUIRRELVM v);    // rawget(key): "the index doesn't exist" when missing
SQInteger method_clear(HSQUIRRELVM v);     // clear() of a table or an array; returns null

}  // namespace sqbuiltin
