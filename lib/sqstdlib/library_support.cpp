#include "library_support.h"

namespace sqstd {

std::string_view string_arg(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* s = nullptr;
  if (sq_gettype(v, idx) != OT_STRING || SQ_FAILED(sq_getstring(v, idx, &s)) || !s) return {};
  SQInteger size = sq_getsize(v, idx);
  return std::string_view(s, size > 0 ? static_cast<std::size_t>(size) : 0);
}

// sq_getinteger and sq_getfloat convert between the two number types themselves.
SQInteger integer_arg(HSQUIRRELVM v, SQInteger idx) {
  SQInteger i = 0;
  sq_getinteger(v, idx, &i);
  return i;
}

SQFloat float_arg(HSQUIRRELVM v, SQInteger idx) {
  SQFloat f = 0;
  sq_getfloat(v, idx, &f);
  return f;
}

void register_functions(HSQUIRRELVM v, const SQRegFunction* functions, const FastForm* fast) {
  for (const SQRegFunction* f = functions; f->name; ++f) {
    sq_pushstring(v, f->name, -1);
    sq_newclosure(v, f->f, 0);
    sq_setparamscheck(v, f->nparamscheck, f->typemask);
    for (const FastForm* form = fast; form && form->func; ++form)
      if (form->func == f->f) sq_setfastform(v, -1, form->fast);
    sq_setnativeclosurename(v, -1, f->name);
    sq_newslot(v, -3, SQFalse);
  }
}

void set_slot(HSQUIRRELVM v, const char* name) {
  sq_pushstring(v, name, -1);
  sq_push(v, -2);
  sq_newslot(v, -4, SQFalse);
  sq_pop(v, 1);
}

bool push_class(HSQUIRRELVM v, const NativeClass& cls) {
  const SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, cls.registry_key, -1);
  if (SQ_SUCCEEDED(sq_rawget(v, -2)) && sq_gettype(v, -1) == OT_CLASS) {
    sq_remove(v, -2);
    return true;
  }
  sq_settop(v, top + 1);  // the registry
  if (cls.base) {
    if (!push_class(v, *cls.base)) {
      sq_settop(v, top);
      return false;
    }
  }
  if (SQ_FAILED(sq_newclass(v, cls.base ? SQTrue : SQFalse))) {
    sq_settop(v, top);
    return false;
  }
  sq_settypetag(v, -1, tag_of(cls.type_tag));
  if (cls.methods) register_functions(v, cls.methods);
  sq_pushstring(v, cls.registry_key, -1);
  sq_push(v, -2);
  sq_newslot(v, -4, SQFalse);
  sq_remove(v, -2);
  return true;
}

bool push_instance(HSQUIRRELVM v, const NativeClass& cls) {
  if (!push_class(v, cls)) return false;
  if (SQ_FAILED(sq_createinstance(v, -1))) {
    sq_pop(v, 1);
    return false;
  }
  sq_remove(v, -2);
  return true;
}

SQRESULT register_class(HSQUIRRELVM v, const NativeClass& cls, const char* name) {
  if (!push_class(v, cls)) return sq_throwerror(v, "cannot create a library class");
  set_slot(v, name);
  return SQ_OK;
}

SQUserPointer instance_pointer(HSQUIRRELVM v, SQInteger idx, std::uintptr_t tag) {
  SQUserPointer p = nullptr;
  if (sq_gettype(v, idx) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(v, idx, &p, tag_of(tag))))
    return nullptr;
  return p;
}

bool may_attach(HSQUIRRELVM v, SQInteger idx, std::uintptr_t tag, bool replacing) {
  SQUserPointer p = nullptr;
  if (sq_gettype(v, idx) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(v, idx, &p, tag_of(tag)))) {
    sq_throwerror(v, "invalid type tag");
    return false;
  }
  if (p && !replacing) {
    sq_throwerror(v, "the object is already constructed");
    return false;
  }
  return true;
}

}  // namespace sqstd
