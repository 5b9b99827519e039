// Default delegates of instances, generators and weak references.
#include "delegate_tables.h"
#include "native_support.h"

namespace sqbuiltin {
namespace {

SQInteger instance_getclass(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getclass(v, 1))) return SQ_ERROR;
  return 1;
}

// rawset(key, value) writes an existing field; instances cannot gain new ones.
SQInteger instance_rawset(HSQUIRRELVM v) {
  sq_push(v, 2);
  sq_push(v, 3);
  if (SQ_FAILED(sq_rawset(v, 1))) return raise_missing_index(v, 2);
  return 0;
}

// The typemask language has no letter for weak references, so `this` is checked here.
SQInteger weakref_ref(HSQUIRRELVM v) {
  if (sq_gettype(v, 1) != OT_WEAKREF || SQ_FAILED(sq_getweakrefval(v, 1))) {
    return sq_throwerror(v, "ref() needs a weakref as this");
  }
  return 1;
}

}  // namespace

const SQRegFunction instance_delegate[] = {
    {"getclass", instance_getclass, 1, "x"}, {"rawin", method_rawin, 2, "x"},
    {"rawget", method_rawget, 2, "x"},       {"rawset", instance_rawset, 3, "x"},
    {"weakref", method_weakref, 1, nullptr}, {"tostring", method_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction generator_delegate[] = {
    {"weakref", method_weakref, 1, nullptr},
    {"tostring", method_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction weakref_delegate[] = {
    {"ref", weakref_ref, 1, nullptr},
    {"weakref", method_weakref, 1, nullptr},
    {"tostring", method_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace sqbuiltin
