// Default delegate of arrays. Methods that change the array return null, as 3.0 does. Callbacks may
// change the array they walk over: loops visit at most the elements that existed when they started, stop
// early when the array shrank, and every element access is checked.
// The methods that call back into script (map, apply, reduce, filter, sort) work on the VM directly:
// through the API each element cost several entry points around the call itself.
#include <algorithm>
#include <cmath>
#include <vector>

#include "../vm/vm.h"
#include "delegate_tables.h"
#include "merge_sort.h"
#include "native_frame.h"
#include "native_support.h"

namespace sqbuiltin {
namespace {

SQInteger array_size(HSQUIRRELVM v) { return sq_getsize(v, 1); }

// Pushes element i of the array at array_idx; false (nothing pushed) when i is out of range.
bool push_element(HSQUIRRELVM v, SQInteger array_idx, SQInteger i) {
  sq_pushinteger(v, i);
  if (SQ_SUCCEEDED(sq_rawget(v, array_idx))) return true;
  return false;
}

// Pops the top value into element i of the array at array_idx.
SQRESULT store_element(HSQUIRRELVM v, SQInteger array_idx, SQInteger i) {
  sq_pushinteger(v, i);
  sq_push(v, -2);
  const SQRESULT result = sq_rawset(v, array_idx);
  sq_pop(v, 1);
  return result;
}

// The type mask has made `this` an array for the methods below.
std::vector<Value>& self_values(HSQUIRRELVM v) { return native_argument(v, 0)._unVal.pArray->values; }

bool fast_array_len(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  result = Value(SQInteger(args[0]._unVal.pArray->values.size()));
  return true;
}
constexpr SQFUNCTION array_len = framed_native<fast_array_len>;

bool fast_array_append(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value&) {
  std::vector<Value>& values = args[0]._unVal.pArray->values;
  if (values.size() >= size_t(kMaxArraySize)) return false;
  values.push_back(args[1]);
  return true;
}

bool fast_array_pop(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  std::vector<Value>& values = args[0]._unVal.pArray->values;
  if (values.empty()) return false;
  result = std::move(values.back());
  values.pop_back();
  return true;
}

bool fast_array_top(SQVM*, const SQNativeClosure*, Value* args, int32_t, Value& result) {
  const std::vector<Value>& values = args[0]._unVal.pArray->values;
  if (values.empty()) return false;
  result = values.back();
  return true;
}

SQInteger array_append(HSQUIRRELVM v) {
  std::vector<Value>& values = self_values(v);
  if (values.size() >= size_t(kMaxArraySize)) return sq_throwerror(v, "out of memory");
  values.push_back(native_argument(v, 1));
  return 0;
}

SQInteger array_extend(HSQUIRRELVM v) {
  const SQInteger count = sq_getsize(v, 2);
  for (SQInteger i = 0; i < count; ++i) {
    if (!push_element(v, 2, i)) break;
    if (SQ_FAILED(sq_arrayappend(v, 1))) return SQ_ERROR;
  }
  return 0;
}

SQInteger array_pop(HSQUIRRELVM v) {
  std::vector<Value>& values = self_values(v);
  if (values.empty()) return sq_throwerror(v, "empty array");
  Value last = std::move(values.back());
  values.pop_back();
  return native_return(v, std::move(last));
}

SQInteger array_top(HSQUIRRELVM v) {
  const std::vector<Value>& values = self_values(v);
  if (values.empty()) return sq_throwerror(v, "top() on a empty array");
  return native_return(v, values.back());
}

SQInteger array_insert(HSQUIRRELVM v) {
  const SQInteger at = get_integer_argument(v, 2);
  if (at < 0 || at > array_size(v)) return sq_throwerror(v, "index out of range");
  sq_push(v, 3);
  if (SQ_FAILED(sq_arrayinsert(v, 1, at))) return SQ_ERROR;
  return 0;
}

SQInteger array_remove(HSQUIRRELVM v) {
  const SQInteger at = get_integer_argument(v, 2);
  if (at < 0 || at >= array_size(v)) return sq_throwerror(v, "idx out of range");
  push_element(v, 1, at);
  if (SQ_FAILED(sq_arrayremove(v, 1, at))) return SQ_ERROR;
  return 1;
}

// resize(size [, fill]): new elements get `fill` (default null).
SQInteger array_resize(HSQUIRRELVM v) {
  const SQInteger new_size = get_integer_argument(v, 2);
  if (new_size < 0) return sq_throwerror(v, "negative array size");
  const SQInteger old_size = array_size(v);
  if (SQ_FAILED(sq_arrayresize(v, 1, new_size))) return SQ_ERROR;
  if (sq_gettop(v) >= 3 && sq_gettype(v, 3) != OT_NULL) {
    for (SQInteger i = old_size; i < new_size; ++i) {
      sq_push(v, 3);
      if (SQ_FAILED(store_element(v, 1, i))) return SQ_ERROR;
    }
  }
  return 0;
}

SQInteger array_reverse(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_arrayreverse(v, 1))) return SQ_ERROR;
  return 0;
}

SQInteger array_slice(HSQUIRRELVM v) {
  SQInteger start = 0, end = 0;
  if (!get_slice_range(v, array_size(v), &start, &end)) return SQ_ERROR;
  sq_newarray(v, 0);
  const SQInteger result = sq_gettop(v);
  for (SQInteger i = start; i < end; ++i) {
    push_element(v, 1, i);
    sq_arrayappend(v, result);
  }
  return 1;
}

// The callback argument of a method (checked by the type mask).
const Value& callback(HSQUIRRELVM v) { return v->StackAt(2); }

// Element i of `a` as scripts read it (a weakref slot gives its target); false past the end, which a
// callback may have moved.
bool read_element(const SQArray* a, std::size_t i, Value& out) {
  if (i >= a->values.size()) return false;
  out = sq_deref_slot(a->values[i]);
  return true;
}

// Pushes `result` as the method's return value.
SQInteger return_value(HSQUIRRELVM v, const Value& result) {
  v->Push(result);
  return 1;
}

// map(f): a new array of f(element), with `this` = the array.
SQInteger array_map(HSQUIRRELVM v) {
  const Value self = v->StackAt(1), fn = callback(v);
  const std::size_t count = self._unVal.pArray->values.size();
  Value result = sq_new_array(v->ss, 0), element, out;
  auto& mapped = result._unVal.pArray->values;
  mapped.reserve(count);
  const SQObject* args[] = {&self, &element};
  for (std::size_t i = 0; i < count && read_element(self._unVal.pArray, i, element); ++i) {
    v->CallBack(fn, args, 2, out);
    mapped.push_back(std::move(out));
  }
  return return_value(v, result);
}

// apply(f): replaces every element with f(element), in place.
SQInteger array_apply(HSQUIRRELVM v) {
  const Value self = v->StackAt(1), fn = callback(v);
  SQArray* a = self._unVal.pArray;
  const std::size_t count = a->values.size();
  Value element, out;
  const SQObject* args[] = {&self, &element};
  for (std::size_t i = 0; i < count && read_element(a, i, element); ++i) {
    v->CallBack(fn, args, 2, out);
    if (i >= a->values.size()) return sq_throwerror(v, "array resized during apply");
    a->values[i] = std::move(out);
  }
  return 0;
}

// reduce(f): null for an empty array; otherwise f(f(a[0], a[1]), a[2]) ...
SQInteger array_reduce(HSQUIRRELVM v) {
  const Value self = v->StackAt(1), fn = callback(v);
  SQArray* a = self._unVal.pArray;
  Value accumulator, element;
  if (!read_element(a, 0, accumulator)) return 0;
  const std::size_t count = a->values.size();
  const SQObject* args[] = {&self, &accumulator, &element};
  for (std::size_t i = 1; i < count && read_element(a, i, element); ++i)
    v->CallBack(fn, args, 3, accumulator);
  return return_value(v, accumulator);
}

// filter(f): a new array of the elements for which f(index, element) is true.
SQInteger array_filter(HSQUIRRELVM v) {
  const Value self = v->StackAt(1), fn = callback(v);
  SQArray* a = self._unVal.pArray;
  const std::size_t count = a->values.size();
  Value result = sq_new_array(v->ss, 0), index, element, keep;
  const SQObject* args[] = {&self, &index, &element};
  // Room for every element up front: growing a large array step by step copies it into fresh memory
  // each time, which cost more than the callbacks.
  auto& kept = result._unVal.pArray->values;
  kept.reserve(count);
  for (std::size_t i = 0; i < count && read_element(a, i, element); ++i) {
    index = Value(SQInteger(i));
    v->CallBack(fn, args, 3, keep);
    if (sq_truthy(keep)) kept.push_back(element);
  }
  if (kept.capacity() > 2 * kept.size() + 16) kept.shrink_to_fit();
  return return_value(v, result);
}

// find(value): the index of the first element == value, or null.
SQInteger array_find(HSQUIRRELVM v) {
  const SQInteger count = array_size(v);
  for (SQInteger i = 0; i < count && push_element(v, 1, i); ++i) {
    const bool found = values_equal(v, -1, 2);
    sq_pop(v, 1);
    if (found) {
      sq_pushinteger(v, i);
      return 1;
    }
  }
  return 0;
}

// Sorts values that all compare as plain numbers of one type by their payload: such values are equal
// only when they are the same, so any correct sort gives the one result. False (nothing done) for
// anything else, NaN among floats included (it has no place in an order).
bool sort_numbers(std::vector<Value>& items) {
  const SQObjectType type = items[0]._type;
  if (type != OT_INTEGER && type != OT_FLOAT) return false;
  for (const Value& item : items) {
    if (item._type != type || (type == OT_FLOAT && std::isnan(item._unVal.fFloat))) return false;
  }
  if (type == OT_INTEGER) {
    std::vector<SQInteger> keys(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys[i] = items[i]._unVal.nInteger;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < items.size(); ++i) items[i]._unVal.nInteger = keys[i];
  } else {
    std::vector<SQFloat> keys(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys[i] = items[i]._unVal.fFloat;
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < items.size(); ++i) items[i]._unVal.fFloat = keys[i];
  }
  return true;
}

// The sign of a compare function's result, which must be a number (a float counts by its integer part).
int compare_result_sign(HSQUIRRELVM v, const Value& r) {
  SQInteger order;
  if (r._type == OT_INTEGER)
    order = r._unVal.nInteger;
  else if (r._type == OT_FLOAT)
    order = SQInteger(r._unVal.fFloat);
  else
    v->RaiseMsg("numeric value expected as return value of the compare function");
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// sort([f]): orders with f(a, b) (`this` = the root table) or else the language's `<=>`. A stable
// merge sort (3.0 promises no stability, so equal items keeping their order is one of the allowed
// outcomes). The elements are copied out first and written back at the end, so a compare function
// that changes the array cannot disturb the sort, and one that fails leaves the array as it was.
SQInteger array_sort(HSQUIRRELVM v) {
  const bool has_function = sq_gettop(v) >= 2;
  const Value self = v->StackAt(1);
  SQArray* a = self._unVal.pArray;
  const std::size_t count = a->values.size();
  if (count < 2) return 0;
  std::vector<Value> items(a->values.begin(), a->values.end());
  if (has_function) {
    const Value fn = callback(v);
    const Value root = v->roottable;
    Value r, x_target, y_target;
    merge_sort(items, [&](const Value& x, const Value& y) {
      // Weak references are compared by their targets; anything else goes in as it is.
      const SQObject* args[] = {&root, &x, &y};
      if (x._type == OT_WEAKREF) args[1] = &(x_target = sq_weak_target(x));
      if (y._type == OT_WEAKREF) args[2] = &(y_target = sq_weak_target(y));
      v->CallBack(fn, args, 3, r);
      return compare_result_sign(v, r);
    });
  } else if (!sort_numbers(items)) {
    merge_sort(items, [&](const Value& x, const Value& y) {
      const SQInteger order = x._type == OT_WEAKREF || y._type == OT_WEAKREF
                                  ? v->Compare(sq_deref_slot(x), sq_deref_slot(y))
                                  : v->Compare(x, y);
      return order < 0 ? -1 : (order > 0 ? 1 : 0);
    });
  }
  if (a->values.size() != count) return sq_throwerror(v, "array resized during sort");
  std::move(items.begin(), items.end(), a->values.begin());
  return 0;
}

}  // namespace

const SQRegFunction array_delegate[] = {
    {"len", array_len, 1, "a"},
    {"append", array_append, 2, "a"},
    {"push", array_append, 2, "a"},
    {"extend", array_extend, 2, "aa"},
    {"pop", array_pop, 1, "a"},
    {"top", array_top, 1, "a"},
    {"insert", array_insert, 3, "an"},
    {"remove", array_remove, 2, "an"},
    {"resize", array_resize, -2, "an"},
    {"sort", array_sort, -1, "ac"},
    {"reverse", array_reverse, 1, "a"},
    {"slice", array_slice, -1, "ann"},
    {"weakref", method_weakref, 1, nullptr},
    {"tostring", method_tostring, 1, nullptr},
    {"clear", method_clear, 1, "a"},
    {"map", array_map, 2, "ac"},
    {"apply", array_apply, 2, "ac"},
    {"reduce", array_reduce, 2, "ac"},
    {"filter", array_filter, 2, "ac"},
    {"find", array_find, 2, "a."},
    {nullptr, nullptr, 0, nullptr},
};

const FastForm array_fast_forms[] = {
    {array_len, fast_array_len}, {array_append, fast_array_append},
    {array_pop, fast_array_pop}, {array_top, fast_array_top},
    {nullptr, nullptr},
};

}  // namespace sqbuiltin
