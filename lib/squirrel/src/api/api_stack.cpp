// C API: stack operations, pushing and reading scalar values.
#include <cstring>

#include "api_internal.h"

void sq_push(HSQUIRRELVM v, SQInteger idx) { sq_api_push_value(v, v->StackAt(idx)); }

void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop) {
  SQInteger avail = v->top - v->api_base;
  v->Pop(int32_t(nelemstopop > avail ? avail : nelemstopop));
}

void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }

void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  if (!v->ValidIndex(idx)) return;
  int32_t a = v->AbsIndex(idx);
  for (int32_t i = a; i + 1 < v->top; i++) v->stack[i] = std::move(v->stack[i + 1]);
  v->Pop(1);
}

SQInteger sq_gettop(HSQUIRRELVM v) { return v->top - v->api_base; }

// A top the stack cannot reach leaves the stack as it was, with the last error set.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  if (newtop < 0) newtop = 0;
  SQInteger cur = v->top - v->api_base;
  if (newtop < cur) {
    v->Pop(int32_t(cur - newtop));
    return;
  }
  if (newtop - cur > kApiStackLimit) {
    sq_api_error(v, "stack overflow");
    return sq_api_push_failed(v, false);
  }
  if (!sq_api_room(v, int32_t(newtop - cur))) return sq_api_push_failed(v, false);
  // Slots above the top hold no references.
  for (int32_t end = v->api_base + int32_t(newtop); v->top < end;) v->stack[v->top++].Null();
}

SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  if (nsize <= 0) return SQ_OK;
  if (nsize > kApiStackLimit) return sq_api_error(v, "stack overflow");
  return sq_api_room(v, int32_t(nsize)) ? SQ_OK : SQ_ERROR;
}

SQInteger sq_cmp(HSQUIRRELVM v) {
  SQInteger r = 0;
  sq_api_guard(v, [&]() -> SQRESULT {
    Value a = v->StackAt(-1), b = v->StackAt(-2);
    r = v->Compare(a, b);
    return SQ_OK;
  });
  return r;
}

void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { sq_api_push_value(dest, src->StackAt(idx)); }

// ---- pushing -----------------------------------------------------------------------------------

void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  if (!s) return sq_api_push_value(v, Value());
  sq_api_push_made(v, [&] { return v->ss->Str(s, len < 0 ? std::strlen(s) : size_t(len)); });
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { sq_api_push_value(v, Value(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { sq_api_push_value(v, Value(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { sq_api_push_value(v, Value::Bool(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { sq_api_push_value(v, Value::UserPointer(p)); }
void sq_pushnull(HSQUIRRELVM v) { sq_api_push_value(v, Value()); }

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { sq_api_push_value(v, obj); }

// ---- reading -----------------------------------------------------------------------------------

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return v->StackAt(idx)._type; }

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  const Value& o = v->StackAt(idx);
  if (o._type != OT_STRING) return sq_api_error(v, "wrong argument type, expected 'string'");
  *c = o._unVal.pString->data;
  return SQ_OK;
}

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  const Value& o = v->StackAt(idx);
  if (o._type == OT_INTEGER || o._type == OT_FLOAT) {
    *i = sq_tointeger(o);
    return SQ_OK;
  }
  if (o._type == OT_BOOL) {
    *i = o._unVal.nInteger;
    return SQ_OK;
  }
  return sq_api_error(v, "wrong argument type, expected 'integer'");
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  const Value& o = v->StackAt(idx);
  if (o._type == OT_INTEGER || o._type == OT_FLOAT) {
    *f = sq_tofloat(o);
    return SQ_OK;
  }
  return sq_api_error(v, "wrong argument type, expected 'float'");
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  const Value& o = v->StackAt(idx);
  if (o._type != OT_BOOL) return sq_api_error(v, "wrong argument type, expected 'bool'");
  *b = o._unVal.nInteger ? SQTrue : SQFalse;
  return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread) {
  const Value& o = v->StackAt(idx);
  if (o._type != OT_THREAD) return sq_api_error(v, "wrong argument type, expected 'thread'");
  *thread = o._unVal.pThread;
  return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  const Value& o = v->StackAt(idx);
  if (o._type != OT_USERPOINTER) return sq_api_error(v, "wrong argument type, expected 'userpointer'");
  *p = o._unVal.pUserPointer;
  return SQ_OK;
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
  const Value& o = v->StackAt(idx);
  if (o._type != OT_USERDATA) return sq_api_error(v, "wrong argument type, expected 'userdata'");
  *p = o._unVal.pUserData->payload;
  if (typetag) *typetag = o._unVal.pUserData->typetag;
  return SQ_OK;
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  *b = sq_truthy(v->StackAt(idx)) ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  return sq_api_push_result(v, idx, [v](const Value& o, Value& out) { v->ToString(o, out); });
}

SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
  return sq_api_push_result(v, idx, [v](const Value& o, Value& out) { v->TypeOf(o, out); });
}

SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  const Value& o = v->StackAt(idx);
  switch (o._type) {
    case OT_STRING: return o._unVal.pString->len;
    case OT_ARRAY: return SQInteger(o._unVal.pArray->values.size());
    case OT_TABLE: return o._unVal.pTable->count;
    case OT_USERDATA: return o._unVal.pUserData->size;
    case OT_CLASS: return o._unVal.pClass->udsize;
    case OT_INSTANCE: return o._unVal.pInstance->udsize;
    default: return sq_api_error(v, "wrong type");
  }
}

SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return sq_hash_value(v->StackAt(idx)); }

SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
  size_t need = size_t(minsize > 0 ? minsize : 1);
  if (v->ss->scratch.size() >= need) return v->ss->scratch.data();
  SQRESULT r = sq_api_guard(v, [&]() -> SQRESULT {
    if (need > size_t(kMaxContainerSize)) throw SQOutOfMemory{};
    v->ss->scratch.resize(need + need / 2 + 16);
    return SQ_OK;
  });
  if (SQ_FAILED(r)) {
    sq_api_push_failed(v, false);
    return nullptr;
  }
  return v->ss->scratch.data();
}

// ---- raw object handling -----------------------------------------------------------------------

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
  if (!v->ValidIndex(idx)) return sq_api_error(v, "invalid stack index");
  const Value& o = v->StackAt(idx);
  po->_type = o._type;
  po->_unVal = o._unVal;
  return SQ_OK;
}

void sq_resetobject(HSQOBJECT* po) {
  po->_type = OT_NULL;
  po->_unVal.pUserPointer = nullptr;
}

const SQChar* sq_objtostring(const HSQOBJECT* o) {
  return o->_type == OT_STRING ? o->_unVal.pString->data : nullptr;
}
SQBool sq_objtobool(const HSQOBJECT* o) {
  return o->_type == OT_BOOL && o->_unVal.nInteger ? SQTrue : SQFalse;
}
SQInteger sq_objtointeger(const HSQOBJECT* o) {
  return (o->_type == OT_INTEGER || o->_type == OT_FLOAT) ? sq_tointeger(*o) : 0;
}
SQFloat sq_objtofloat(const HSQOBJECT* o) {
  return (o->_type == OT_INTEGER || o->_type == OT_FLOAT) ? sq_tofloat(*o) : 0.0f;
}
SQUserPointer sq_objtouserpointer(const HSQOBJECT* o) {
  return o->_type == OT_USERPOINTER ? o->_unVal.pUserPointer : nullptr;
}

SQRESULT sq_getobjtypetag(const HSQOBJECT* o, SQUserPointer* typetag) {
  switch (o->_type) {
    case OT_USERDATA: *typetag = o->_unVal.pUserData->typetag; return SQ_OK;
    case OT_CLASS: *typetag = o->_unVal.pClass->typetag; return SQ_OK;
    case OT_INSTANCE: *typetag = o->_unVal.pInstance->Class()->typetag; return SQ_OK;
    default: return SQ_ERROR;
  }
}

SQRESULT sq_getobjinstanceup(const HSQOBJECT* o, SQUserPointer* typetag, SQUserPointer* up) {
  if (o->_type != OT_INSTANCE) return SQ_ERROR;
  const SQInstance* inst = o->_unVal.pInstance;
  *typetag = inst->Class()->typetag;
  *up = inst->up;
  return SQ_OK;
}

SQRESULT sq_getobjstring(const HSQOBJECT* o, const SQChar** s, SQInteger* size) {
  if (o->_type != OT_STRING) return SQ_ERROR;
  *s = o->_unVal.pString->data;
  *size = o->_unVal.pString->len;
  return SQ_OK;
}

void* sq_malloc(SQUnsignedInteger size) { return std::malloc(size ? size : 1); }
void* sq_realloc(void* p, SQUnsignedInteger, SQUnsignedInteger newsize) {
  return std::realloc(p, newsize ? newsize : 1);
}
void sq_free(void* p, SQUnsignedInteger) { std::free(p); }
