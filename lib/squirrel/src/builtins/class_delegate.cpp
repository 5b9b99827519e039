// Default delegate of classes: instantiation without a constructor, member attributes, raw member
// access and member creation.
#include "delegate_tables.h"
#include "native_support.h"

namespace sqbuiltin {
namespace {

SQInteger class_instance(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_createinstance(v, 1))) return SQ_ERROR;
  return 1;
}

// getattributes(member or null): the attribute table (null = the class's own), or null.
SQInteger class_getattributes(HSQUIRRELVM v) {
  sq_push(v, 2);
  if (SQ_FAILED(sq_getattributes(v, 1))) return sq_throwerror(v, "wrong index");
  return 1;
}

// setattributes(member or null, attributes): returns the previous attributes.
SQInteger class_setattributes(HSQUIRRELVM v) {
  sq_push(v, 2);
  sq_push(v, 3);
  if (SQ_FAILED(sq_setattributes(v, 1))) return sq_throwerror(v, "wrong index");
  return 1;
}

SQInteger class_rawset(HSQUIRRELVM v) {
  sq_push(v, 2);
  sq_push(v, 3);
  if (SQ_FAILED(sq_rawset(v, 1))) return SQ_ERROR;
  return 0;
}

// newmember(key, value [, attributes [, isstatic]]); the raw form never calls _newmember.
SQInteger add_member(HSQUIRRELVM v, bool raw) {
  const SQInteger top = sq_gettop(v);
  SQBool is_static = SQFalse;
  if (top >= 5) sq_tobool(v, 5, &is_static);
  sq_push(v, 2);
  sq_push(v, 3);
  if (top >= 4) {
    sq_push(v, 4);
  } else {
    sq_pushnull(v);
  }
  const SQRESULT result = raw ? sq_rawnewmember(v, 1, is_static) : sq_newmember(v, 1, is_static);
  return SQ_FAILED(result) ? SQ_ERROR : 0;
}

SQInteger class_newmember(HSQUIRRELVM v) { return add_member(v, false); }
SQInteger class_rawnewmember(HSQUIRRELVM v) { return add_member(v, true); }

SQInteger class_getbase(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getbase(v, 1))) return SQ_ERROR;
  return 1;
}

}  // namespace

const SQRegFunction class_delegate[] = {
    {"instance", class_instance, 1, "y"},
    {"getattributes", class_getattributes, 2, "y"},
    {"setattributes", class_setattributes, 3, "y"},
    {"rawin", method_rawin, 2, "y"},
    {"rawget", method_rawget, 2, "y"},
    {"rawset", class_rawset, 3, "y"},
    {"newmember", class_newmember, -3, "y"},
    {"rawnewmember", class_rawnewmember, -3, "y"},
    {"getbase", class_getbase, 1, "y"},
    {"weakref", method_weakref, 1, nullptr},
    {"tostring", method_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace sqbuiltin
