// Default delegate of arrays. Methods that change the array return null, as 3.0 does. Callbacks may
// change the array they walk over: loops visit at most the elements that existed when they started, stop
// early when the array shrank, and every element access is checked.
#include <vector>

#include "delegate_tables.h"
#include "heap_sort.h"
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

SQInteger array_len(HSQUIRRELVM v) {
  sq_pushinteger(v, array_size(v));
  return 1;
}

// The value is the only argument, so it already sits on top of the stack for sq_arrayappend to pop.
SQInteger array_append(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_arrayappend(v, 1))) return SQ_ERROR;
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
  if (array_size(v) == 0) return sq_throwerror(v, "empty array");
  if (SQ_FAILED(sq_arraypop(v, 1, SQTrue))) return SQ_ERROR;
  return 1;
}

SQInteger array_top(HSQUIRRELVM v) {
  const SQInteger size = array_size(v);
  if (size == 0) return sq_throwerror(v, "top() on a empty array");
  push_element(v, 1, size - 1);
  return 1;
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

// map(f): a new array of f(element), with `this` = the array.
SQInteger array_map(HSQUIRRELVM v) {
  sq_newarray(v, 0);
  const SQInteger result = sq_gettop(v);
  const SQInteger count = array_size(v);
  for (SQInteger i = 0; i < count && push_element(v, 1, i); ++i) {
    if (SQ_FAILED(call_function(v, 2, 1, {-1}, false))) return SQ_ERROR;
    sq_arrayappend(v, result);
    sq_pop(v, 1);
  }
  return 1;
}

// apply(f): replaces every element with f(element), in place.
SQInteger array_apply(HSQUIRRELVM v) {
  const SQInteger count = array_size(v);
  for (SQInteger i = 0; i < count && push_element(v, 1, i); ++i) {
    if (SQ_FAILED(call_function(v, 2, 1, {-1}, false))) return SQ_ERROR;
    if (SQ_FAILED(store_element(v, 1, i))) return sq_throwerror(v, "array resized during apply");
    sq_pop(v, 1);
  }
  return 0;
}

// reduce(f): null for an empty array; otherwise f(f(a[0], a[1]), a[2]) ...
SQInteger array_reduce(HSQUIRRELVM v) {
  if (!push_element(v, 1, 0)) return 0;
  const SQInteger accumulator = sq_gettop(v);
  const SQInteger count = array_size(v);
  for (SQInteger i = 1; i < count && push_element(v, 1, i); ++i) {
    if (SQ_FAILED(call_function(v, 2, 1, {accumulator, -1}, false))) return SQ_ERROR;
    sq_remove(v, -2);           // the element
    sq_remove(v, accumulator);  // the result moves into the accumulator's slot
  }
  return 1;
}

// filter(f): a new array of the elements for which f(index, element) is true.
SQInteger array_filter(HSQUIRRELVM v) {
  sq_newarray(v, 0);
  const SQInteger result = sq_gettop(v);
  const SQInteger count = array_size(v);
  for (SQInteger i = 0; i < count; ++i) {
    sq_pushinteger(v, i);
    if (!push_element(v, 1, i)) break;
    if (SQ_FAILED(call_function(v, 2, 1, {-2, -1}, false))) return SQ_ERROR;
    SQBool keep = SQFalse;
    sq_tobool(v, -1, &keep);
    sq_pop(v, 1);
    if (keep) sq_arrayappend(v, result);
    sq_settop(v, result);
  }
  sq_settop(v, result);
  return 1;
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

// Orders two values for sort(): with a compare function f(a, b) (`this` = the root table), whose result
// must be a number; otherwise the language's `<=>`, which the VM reports through the last error when the
// values cannot be compared.
class SortComparer {
 public:
  SortComparer(HSQUIRRELVM v, bool has_function) : v_(v), has_function_(has_function) {}

  std::optional<int> operator()(const HSQOBJECT& a, const HSQOBJECT& b) const {
    return has_function_ ? call_compare_function(a, b) : compare_values(a, b);
  }

 private:
  std::optional<int> call_compare_function(const HSQOBJECT& a, const HSQOBJECT& b) const {
    sq_push(v_, 2);
    sq_pushroottable(v_);
    sq_pushobject(v_, a);
    sq_pushobject(v_, b);
    if (SQ_FAILED(sq_call(v_, 3, SQTrue, SQFalse))) return std::nullopt;
    const SQObjectType type = sq_gettype(v_, -1);
    if (type != OT_INTEGER && type != OT_FLOAT) {
      sq_throwerror(v_, "numeric value expected as return value of the compare function");
      return std::nullopt;
    }
    const SQInteger order = get_integer_argument(v_, -1);
    sq_pop(v_, 2);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }

  std::optional<int> compare_values(const HSQOBJECT& a, const HSQOBJECT& b) const {
    // sq_cmp compares the top value with the one below it, and names them in that order in its error.
    sq_pushobject(v_, b);
    sq_pushobject(v_, a);
    sq_reseterror(v_);
    const SQInteger order = sq_cmp(v_);
    sq_pop(v_, 2);
    sq_getlasterror(v_);
    if (sq_gettype(v_, -1) != OT_NULL) {
      sq_throwobject(v_);
      return std::nullopt;
    }
    sq_pop(v_, 1);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }

  HSQUIRRELVM v_;
  bool has_function_;
};

// sort([f]): an in-place heapsort (not stable). The elements are copied out first, held alive by a
// private array on the stack, sorted, then written back, so a compare function that changes the array
// cannot disturb the sort itself.
SQInteger array_sort(HSQUIRRELVM v) {
  const bool has_function = sq_gettop(v) >= 2;
  const SQInteger count = array_size(v);
  sq_newarray(v, 0);
  const SQInteger keep_alive = sq_gettop(v);
  std::vector<HSQOBJECT> items(static_cast<std::size_t>(count));
  for (SQInteger i = 0; i < count; ++i) {
    push_element(v, 1, i);
    sq_getstackobj(v, -1, &items[static_cast<std::size_t>(i)]);
    sq_arrayappend(v, keep_alive);
  }
  if (!heap_sort(items, SortComparer(v, has_function))) return SQ_ERROR;
  if (array_size(v) != count) return sq_throwerror(v, "array resized during sort");
  for (SQInteger i = 0; i < count; ++i) {
    sq_pushobject(v, items[static_cast<std::size_t>(i)]);
    store_element(v, 1, i);
  }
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
    {"slice", array_slice, -2, "ann"},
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

}  // namespace sqbuiltin
