// C API: object creation, classes, instances, tables, arrays, delegates.
#include <algorithm>
#include <cstring>

#include "api_internal.h"

namespace {
Value top_value(SQVM* v, int from_top) { return v->stack[v->top - from_top]; }

bool enough(SQVM* v, int n) { return v->top - v->api_base >= n; }

// Parses a sq_setparamscheck type mask ("t|a s .") into one bit set per parameter.
bool parse_typemask(const char* mask, std::vector<SQInteger>& out) {
  SQInteger cur = 0;
  bool have = false;
  for (const char* p = mask; *p; p++) {
    unsigned bits = 0;
    switch (*p) {
      case ' ': continue;
      case '|': continue;
      case 'o': bits = _RT_NULL; break;
      case 'i': bits = _RT_INTEGER; break;
      case 'f': bits = _RT_FLOAT; break;
      case 'n': bits = _RT_INTEGER | _RT_FLOAT; break;
      case 's': bits = _RT_STRING; break;
      case 't': bits = _RT_TABLE; break;
      case 'a': bits = _RT_ARRAY; break;
      case 'u': bits = _RT_USERDATA; break;
      case 'c': bits = _RT_CLOSURE | _RT_NATIVECLOSURE; break;
      case 'b': bits = _RT_BOOL; break;
      case 'g': bits = _RT_GENERATOR; break;
      case 'p': bits = _RT_USERPOINTER; break;
      case 'v': bits = _RT_THREAD; break;
      case 'x': bits = _RT_INSTANCE; break;
      case 'y': bits = _RT_CLASS; break;
      case 'r': bits = _RT_WEAKREF; break;
      case '.': bits = 0xFFFFFFFFu; break;
      default: return false;
    }
    if (have && p > mask && p[-1] == '|') {
      cur = bits == 0xFFFFFFFFu ? -1 : (cur == -1 ? -1 : SQInteger(unsigned(cur) | bits));
    } else {
      if (have) out.push_back(cur);
      cur = bits == 0xFFFFFFFFu ? -1 : SQInteger(bits);
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return true;
}

bool creates_delegate_cycle(const Value& self, const Value& delegate) {
  const Value* d = &delegate;
  int guard = 0;
  while (d->_type == OT_TABLE && guard++ < 100000) {
    if (d->_unVal.pTable == static_cast<void*>(self._unVal.pRefCounted)) return true;
    d = &d->_unVal.pTable->delegate;
  }
  return false;
}
}  // namespace

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  SQUserPointer payload = nullptr;
  SQRESULT r = sq_api_guard(v, [&]() -> SQRESULT {
    // Checked unsigned: the size must not wrap negative on its way to SQInteger.
    if (size > SQUnsignedInteger(kMaxContainerSize)) throw SQOutOfMemory{};
    SQUserData* ud = new SQUserData(v->ss, SQInteger(size));
    if (!sq_api_push(v, Value::Ref(OT_USERDATA, ud))) return SQ_ERROR;
    payload = ud->payload;
    return SQ_OK;
  });
  if (SQ_FAILED(r)) sq_api_push_failed(v);
  return payload;
}

void sq_newtable(HSQUIRRELVM v) {
  sq_api_push_made(v, [&] { return sq_new_table(v->ss); });
}
void sq_newtableex(HSQUIRRELVM v, SQInteger initialcapacity) {
  sq_api_push_made(v, [&] {
    return sq_new_table(v->ss, std::min<SQInteger>(std::max<SQInteger>(initialcapacity, 0), 1 << 20));
  });
}
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
  sq_api_push_made(v, [&] { return sq_new_array(v->ss, size < 0 ? 0 : size); });
}

// The free variables are popped whether or not the closure could be made.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  int32_t n = int32_t(std::min<SQUnsignedInteger>(nfreevars, SQUnsignedInteger(v->top - v->api_base)));
  Value c;
  SQRESULT r = sq_api_guard(v, [&]() -> SQRESULT {
    SQNativeClosure* nc = new SQNativeClosure(v->ss, func);
    c = Value::Ref(OT_NATIVECLOSURE, nc);
    nc->outers.assign(v->stack + v->top - n, v->stack + v->top);
    return SQ_OK;
  });
  v->Pop(n);
  if (SQ_FAILED(r)) return sq_api_push_failed(v);
  sq_api_push_value(v, c);
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  Value c = v->StackAt(-1);
  if (c._type != OT_NATIVECLOSURE) return sq_api_error(v, "native closure expected");
  SQNativeClosure* nc = c._unVal.pNativeClosure;
  nc->fast = nc->host_fast = nullptr;  // its form was made for the old check
  return sq_api_guard(v, [&]() -> SQRESULT {
    nc->typecheck.clear();
    if (typemask && !parse_typemask(typemask, nc->typecheck)) {
      nc->typecheck.clear();
      return sq_api_error(v, "invalid typemask");
    }
    nc->nparamscheck =
        nparamscheck == SQ_MATCHTYPEMASKSTRING ? SQInteger(nc->typecheck.size()) : nparamscheck;
    return SQ_OK;
  });
}

SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  Value fn = v->StackAt(idx), env = v->StackAt(-1);
  if (env._type != OT_TABLE && env._type != OT_INSTANCE && env._type != OT_CLASS)
    return sq_api_error(v, "invalid environment");
  return sq_api_guard(v, [&]() -> SQRESULT {
    Value weak = sq_weakref_of(env);
    if (fn._type == OT_CLOSURE) {
      SQClosure* src = fn._unVal.pClosure;
      SQClosure* c = SQClosure::Make(v->ss, src->Proto(), src->outer_count);
      Value nv = Value::Ref(OT_CLOSURE, c);
      for (uint32_t k = 0; k < src->outer_count; k++) c->AddOuter(src->Outers()[k]);
      c->defaults = src->defaults;
      c->owner = src->owner;
      c->env = weak;
      v->StackAt(-1) = nv;  // replaces the environment
      return SQ_OK;
    }
    if (fn._type == OT_NATIVECLOSURE) {
      SQNativeClosure* src = fn._unVal.pNativeClosure;
      SQNativeClosure* c = new SQNativeClosure(v->ss, src->func);
      Value nv = Value::Ref(OT_NATIVECLOSURE, c);
      c->outers = src->outers;
      c->name = src->name;
      c->nparamscheck = src->nparamscheck;
      c->typecheck = src->typecheck;
      c->property_lookup = src->property_lookup;
      c->field = src->field;
      c->derived_fields = src->derived_fields;
      c->env = weak;
      v->StackAt(-1) = nv;  // replaces the environment
      return SQ_OK;
    }
    return sq_api_error(v, "the target is not a closure");
  });
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  Value c;
  if (!sq_api_expect(v, idx, OT_CLASS, c)) return SQ_ERROR;
  return sq_api_push_or_error(v, c._unVal.pClass->base);
}

SQBool sq_instanceof(HSQUIRRELVM v) {
  Value inst = v->StackAt(-1), cls = v->StackAt(-2);
  if (cls._type != OT_CLASS || inst._type != OT_INSTANCE) return SQFalse;
  return v->InstanceOf(inst, cls) ? SQTrue : SQFalse;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  Value& o = v->StackAt(idx);
  if (o._type == OT_USERDATA)
    o._unVal.pUserData->typetag = typetag;
  else if (o._type == OT_CLASS)
    o._unVal.pClass->typetag = typetag;
  else
    return sq_api_error(v, "invalid object type");
  return SQ_OK;
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
  if (SQ_FAILED(sq_getobjtypetag(&v->StackAt(idx), typetag))) return sq_api_error(v, "invalid object type");
  return SQ_OK;
}

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  Value& o = v->StackAt(idx);
  if (o._type == OT_USERDATA)
    o._unVal.pUserData->hook = hook;
  else if (o._type == OT_INSTANCE)
    o._unVal.pInstance->hook = hook;
  else if (o._type == OT_CLASS)
    o._unVal.pClass->hook = hook;
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  // Every bound value a native returns passes here: checked in place, as sq_getinstanceup does.
  const Value& o = v->StackAt(idx);
  if (o._type != OT_INSTANCE || !v->ValidIndex(idx)) [[unlikely]] {
    Value checked;
    sq_api_expect(v, idx, OT_INSTANCE, checked);  // sets the error
    return SQ_ERROR;
  }
  o._unVal.pInstance->up = p;
  return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag) {
  const Value& o = v->StackAt(idx);
  if (o._type != OT_INSTANCE || !v->ValidIndex(idx)) [[unlikely]] {
    Value checked;
    sq_api_expect(v, idx, OT_INSTANCE, checked);  // sets the error
    return SQ_ERROR;
  }
  SQInstance* inst = o._unVal.pInstance;
  if (typetag) {
    bool found = false;
    for (SQClass* c = inst->Class(); c && !found;
         c = c->base._type == OT_CLASS ? c->base._unVal.pClass : nullptr)
      found = c->typetag == typetag;
    if (!found) return sq_api_error(v, "invalid type tag");
  }
  *p = inst->up;
  return SQ_OK;
}

namespace {
[[gnu::cold, gnu::noinline]] SQRESULT not_an_instance(HSQUIRRELVM v, SQInteger idx) {
  Value checked;
  sq_api_expect(v, idx, OT_INSTANCE, checked);  // sets the error
  return SQ_ERROR;
}
}  // namespace

// Every bound method reads its `this` through here: the usual case takes no stack frame.
SQRESULT sq_getinstancetagup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag, SQUserPointer* p) {
  if (!v->ValidIndex(idx)) [[unlikely]]
    return not_an_instance(v, idx);
  const Value& o = v->stack[v->AbsIndex(idx)];
  if (o._type != OT_INSTANCE) [[unlikely]]
    return not_an_instance(v, idx);
  const SQInstance* inst = o._unVal.pInstance;
  *typetag = inst->Class()->typetag;
  *p = inst->up;
  return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  Value o;
  if (!sq_api_expect(v, idx, OT_CLASS, o)) return SQ_ERROR;
  if (o._unVal.pClass->locked) return sq_api_error(v, "class already instantiated");
  if (udsize < 0 || udsize > kMaxContainerSize) return sq_api_error(v, "invalid userdata size");
  o._unVal.pClass->udsize = udsize;
  return SQ_OK;
}

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  return sq_api_guard(v, [&]() -> SQRESULT {
    Value base;
    if (hasbase) {
      if (!enough(v, 1)) return sq_api_error(v, "invalid base type");
      base = top_value(v, 1);
      if (base._type != OT_CLASS) return sq_api_error(v, "invalid base type");
    }
    if (!hasbase && !sq_api_room(v, 1)) return SQ_ERROR;
    Value cls = v->NewClass(base, Value());
    if (hasbase)
      v->StackAt(-1) = cls;  // replaces the base
    else
      v->stack[v->top++] = cls;
    return SQ_OK;
  });
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  Value c;
  if (!sq_api_expect(v, idx, OT_CLASS, c)) return SQ_ERROR;
  return sq_api_guard(v, [&]() -> SQRESULT {
    if (!sq_api_room(v, 1)) return SQ_ERROR;
    Value inst = v->CreateInstance(c._unVal.pClass);
    v->stack[v->top++] = inst;
    return SQ_OK;
  });
}

SQRESULT sq_newinstance(HSQUIRRELVM v, const HSQOBJECT* cls) {
  if (cls->_type != OT_CLASS) return sq_api_error(v, "the object is not a class");
  return sq_api_guard(v, [&]() -> SQRESULT {
    if (!sq_api_room(v, 1)) return SQ_ERROR;
    v->stack[v->top++] = v->CreateInstance(cls->_unVal.pClass);
    return SQ_OK;
  });
}

SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
  Value c;
  if (!sq_api_expect(v, idx, OT_CLASS, c) || !enough(v, 2)) return SQ_ERROR;
  SQClass* cls = c._unVal.pClass;
  Value key = top_value(v, 2), val = top_value(v, 1);
  Value old;
  if (key._type == OT_NULL) {
    old = cls->attrs;
    cls->attrs = val;
  } else {
    Value code;
    if (!cls->Members()->Get(key, code)) {
      v->Pop(2);
      return sq_api_error(v, "wrong index");
    }
    auto& m = (code._unVal.nInteger & 1) ? cls->methods[size_t(code._unVal.nInteger >> 1)]
                                         : cls->fields[size_t(code._unVal.nInteger >> 1)];
    old = m.attrs;
    m.attrs = val;
  }
  v->Pop(1);
  v->StackAt(-1) = old;  // replaces the key
  return SQ_OK;
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  Value c;
  if (!sq_api_expect(v, idx, OT_CLASS, c) || !enough(v, 1)) return SQ_ERROR;
  SQClass* cls = c._unVal.pClass;
  Value key = top_value(v, 1);
  v->Pop(1);
  if (key._type == OT_NULL) return sq_api_push_or_error(v, cls->attrs);
  Value code;
  if (!cls->Members()->Get(key, code)) return sq_api_error(v, "wrong index");
  auto& m = (code._unVal.nInteger & 1) ? cls->methods[size_t(code._unVal.nInteger >> 1)]
                                       : cls->fields[size_t(code._unVal.nInteger >> 1)];
  return sq_api_push_or_error(v, m.attrs);
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  Value o;
  if (!sq_api_expect(v, idx, OT_INSTANCE, o)) return SQ_ERROR;
  return sq_api_push_or_error(v, o._unVal.pInstance->klass);
}

void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
  Value o = v->StackAt(idx);
  sq_api_push_made(v, [&] { return sq_weakref_of(o); });
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
  Value& d = v->ss->DefaultDelegate(t);
  if (d._type != OT_TABLE) return sq_api_error(v, "the type doesn't have a default delegate");
  return sq_api_push_or_error(v, d);
}

SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE* handle) {
  Value c;
  if (!sq_api_expect(v, idx, OT_CLASS, c) || !enough(v, 1)) return SQ_ERROR;
  Value key = top_value(v, 1), code;
  v->Pop(1);
  if (!c._unVal.pClass->Members()->Get(key, code)) return sq_api_error(v, "wrong index");
  handle->_static = (code._unVal.nInteger & 1) ? SQTrue : SQFalse;
  handle->_index = code._unVal.nInteger >> 1;
  return SQ_OK;
}

static Value* member_slot(SQVM* v, SQInteger idx, const HSQMEMBERHANDLE* h) {
  Value& o = v->StackAt(idx);
  SQClass* cls = o._type == OT_CLASS      ? o._unVal.pClass
                 : o._type == OT_INSTANCE ? o._unVal.pInstance->Class()
                                          : nullptr;
  if (!cls || h->_index < 0) return nullptr;
  if (h->_static)
    return size_t(h->_index) < cls->methods.size() ? &cls->methods[size_t(h->_index)].val : nullptr;
  if (o._type == OT_INSTANCE) {
    SQInstance* inst = o._unVal.pInstance;
    return uint32_t(h->_index) < inst->field_count ? &inst->Fields()[h->_index] : nullptr;
  }
  return size_t(h->_index) < cls->fields.size() ? &cls->fields[size_t(h->_index)].val : nullptr;
}

SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle) {
  Value* slot = member_slot(v, idx, handle);
  if (!slot) return sq_api_error(v, "wrong member handle");
  return sq_api_push_or_error(v, sq_deref_slot(*slot));
}

SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle) {
  if (!enough(v, 1)) return sq_api_error(v, "not enough parameters");
  Value val = top_value(v, 1);
  Value* slot = member_slot(v, idx, handle);
  if (!slot) {
    v->Pop(1);
    return sq_api_error(v, "wrong member handle");
  }
  *slot = val;
  v->Pop(1);
  return SQ_OK;
}

// ---- object manipulation -----------------------------------------------------------------------

void sq_pushroottable(HSQUIRRELVM v) { sq_api_push_value(v, v->roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { sq_api_push_value(v, v->ss->registry); }
void sq_getregistryobject(HSQUIRRELVM v, HSQOBJECT* o) { *o = v->ss->registry; }
void sq_pushconsttable(HSQUIRRELVM v) { sq_api_push_value(v, v->ss->consts); }

SQRESULT sq_setroottable(HSQUIRRELVM v) {
  if (!enough(v, 1)) return sq_api_error(v, "not enough parameters");
  Value t = top_value(v, 1);
  if (t._type != OT_TABLE && t._type != OT_NULL) return sq_api_error(v, "ivalid type");
  v->roottable = t;
  v->Pop(1);
  return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  if (!enough(v, 1)) return sq_api_error(v, "not enough parameters");
  Value t = top_value(v, 1);
  if (t._type != OT_TABLE) return sq_api_error(v, "ivalid type, expected table");
  v->ss->consts = t;
  v->Pop(1);
  return SQ_OK;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  if (!enough(v, 3)) return sq_api_error(v, "not enough parameters");
  Value self = v->StackAt(idx), key = top_value(v, 2), val = top_value(v, 1);
  v->Pop(2);
  if (self._type != OT_TABLE && self._type != OT_CLASS) return sq_api_error(v, "invalid type");
  return sq_api_guard(v, [&]() -> SQRESULT {
    v->NewSlot(self, key, val, bstatic != 0);
    return SQ_OK;
  });
}

static SQRESULT delete_slot(SQVM* v, SQInteger idx, SQBool pushval, bool raw) {
  if (!enough(v, 2)) return sq_api_error(v, "not enough parameters");
  Value self = v->StackAt(idx), key = top_value(v, 1);
  v->Pop(1);
  if (self._type != OT_TABLE) return sq_api_error(v, "delete works only on tables");
  return sq_api_guard(v, [&]() -> SQRESULT {
    Value old;
    v->DeleteSlot(self, key, old, raw);
    return pushval ? sq_api_push_or_error(v, old) : SQ_OK;
  });
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  return delete_slot(v, idx, pushval, false);
}
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  return delete_slot(v, idx, pushval, true);
}

static SQRESULT set_value(SQVM* v, SQInteger idx, bool raw) {
  if (!enough(v, 3)) return sq_api_error(v, "not enough parameters");
  Value self = v->StackAt(idx), key = top_value(v, 2), val = top_value(v, 1);
  v->Pop(2);
  return sq_api_guard(v, [&]() -> SQRESULT {
    if (v->Set(self, key, val, raw)) return SQ_OK;
    v->RaiseIndexError(key);
  });
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) { return set_value(v, idx, false); }
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) { return set_value(v, idx, true); }

static SQRESULT get_value(SQVM* v, SQInteger idx, bool raw) {
  if (!enough(v, 2)) return sq_api_error(v, "not enough parameters");
  Value self = v->StackAt(idx), key = top_value(v, 1);
  v->Pop(1);
  return sq_api_guard(v, [&]() -> SQRESULT {
    Value out;
    if (!v->Get(self, key, out, raw)) {
      if (raw) return sq_api_error(v, "the index doesn't exist");
      v->RaiseIndexError(key);
    }
    return sq_api_push_or_error(v, out);
  });
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) { return get_value(v, idx, false); }
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) { return get_value(v, idx, true); }

static SQRESULT new_member(SQVM* v, SQInteger idx, SQBool bstatic, bool raw) {
  if (!enough(v, 4)) return sq_api_error(v, "not enough parameters");
  Value self = v->StackAt(idx), key = top_value(v, 3), val = top_value(v, 2), attrs = top_value(v, 1);
  v->Pop(3);
  if (self._type != OT_CLASS) return sq_api_error(v, "new member only works with classes");
  return sq_api_guard(v, [&]() -> SQRESULT {
    v->NewMember(self, key, val, attrs, bstatic != 0, raw);
    return SQ_OK;
  });
}

SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  return new_member(v, idx, bstatic, false);
}
SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  return new_member(v, idx, bstatic, true);
}

static std::vector<Value>* array_at(SQVM* v, SQInteger idx) {
  Value& o = v->StackAt(idx);
  if (o._type != OT_ARRAY) {
    sq_api_error(v, "wrong argument type, expected 'array'");
    return nullptr;
  }
  return &o._unVal.pArray->values;
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  if (!enough(v, 2)) return sq_api_error(v, "not enough parameters");
  auto* a = array_at(v, idx);
  if (!a) return SQ_ERROR;
  if (a->size() >= size_t(kMaxArraySize)) return sq_api_error(v, "out of memory");
  return sq_api_guard(v, [&]() -> SQRESULT {
    a->push_back(top_value(v, 1));
    v->Pop(1);
    return SQ_OK;
  });
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  auto* a = array_at(v, idx);
  if (!a) return SQ_ERROR;
  if (a->empty()) return sq_api_error(v, "empty array");
  if (pushval && !sq_api_room(v, 1)) return SQ_ERROR;
  Value last = std::move(a->back());
  a->pop_back();
  if (pushval) v->stack[v->top++] = std::move(last);
  return SQ_OK;
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  auto* a = array_at(v, idx);
  if (!a) return SQ_ERROR;
  if (newsize < 0) return sq_api_error(v, "negative size");
  if (newsize > kMaxArraySize) return sq_api_error(v, "out of memory");
  return sq_api_guard(v, [&]() -> SQRESULT {
    a->resize(size_t(newsize));
    return SQ_OK;
  });
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  auto* a = array_at(v, idx);
  if (!a) return SQ_ERROR;
  std::reverse(a->begin(), a->end());
  return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
  auto* a = array_at(v, idx);
  if (!a) return SQ_ERROR;
  if (itemidx < 0 || size_t(itemidx) >= a->size()) return sq_api_error(v, "index out of range");
  Value removed = std::move((*a)[size_t(itemidx)]);
  a->erase(a->begin() + itemidx);
  return SQ_OK;
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
  if (!enough(v, 2)) return sq_api_error(v, "not enough parameters");
  auto* a = array_at(v, idx);
  if (!a) return SQ_ERROR;
  Value val = top_value(v, 1);
  v->Pop(1);
  if (destpos < 0 || size_t(destpos) > a->size()) return sq_api_error(v, "index out of range");
  if (a->size() >= size_t(kMaxArraySize)) return sq_api_error(v, "out of memory");
  return sq_api_guard(v, [&]() -> SQRESULT {
    a->insert(a->begin() + destpos, val);
    return SQ_OK;
  });
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  if (!enough(v, 2)) return sq_api_error(v, "not enough parameters");
  Value self = v->StackAt(idx), d = top_value(v, 1);
  if (self._type != OT_TABLE && self._type != OT_USERDATA) return sq_api_error(v, "wrong type");
  if (d._type != OT_TABLE && d._type != OT_NULL) return sq_api_error(v, "only tables can be delegates");
  if (d._type == OT_TABLE && creates_delegate_cycle(self, d)) return sq_api_error(v, "delagate cycle");
  static_cast<SQDelegable*>(self._unVal.pDelegable)->delegate = d;
  v->Pop(1);
  return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  Value self = v->StackAt(idx);
  if (self._type != OT_TABLE && self._type != OT_USERDATA) return sq_api_error(v, "wrong type");
  return sq_api_push_or_error(v, static_cast<SQDelegable*>(self._unVal.pDelegable)->delegate);
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  return sq_api_push_result(v, idx, [v](const Value& o, Value& out) { v->Clone(o, out); });
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  if (!enough(v, 2)) return sq_api_error(v, "not enough parameters");
  Value self = v->StackAt(idx), val = top_value(v, 1);
  v->Pop(1);
  if (self._type == OT_CLOSURE) {
    SQClosure* c = self._unVal.pClosure;
    if (nval >= c->outer_count) return sq_api_error(v, "invalid free var index");
    *c->Outers()[nval]._unVal.pOuter->valptr = val;
    return SQ_OK;
  }
  if (self._type == OT_NATIVECLOSURE) {
    auto& o = self._unVal.pNativeClosure->outers;
    if (nval >= o.size()) return sq_api_error(v, "invalid free var index");
    o[nval] = val;
    return SQ_OK;
  }
  return sq_api_error(v, "invalid type");
}

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  Value self = v->StackAt(idx), it = v->StackAt(-1);
  SQInteger pos = it._type == OT_INTEGER ? it._unVal.nInteger : 0;
  Value key, val;
  if (!sq_api_room(v, 2)) return SQ_ERROR;
  switch (self._type) {
    case OT_ARRAY: {
      auto& a = self._unVal.pArray->values;
      if (pos < 0 || size_t(pos) >= a.size()) return SQ_ERROR;
      key = Value(pos);
      val = sq_deref_slot(a[size_t(pos)]);
      pos++;
      break;
    }
    case OT_TABLE:
    case OT_CLASS:
    case OT_INSTANCE: {
      SQTable* t = self._type == OT_TABLE   ? self._unVal.pTable
                   : self._type == OT_CLASS ? self._unVal.pClass->Members()
                                            : self._unVal.pInstance->Class()->Members();
      int32_t n = t->NextUsed(int32_t(pos));
      if (n < 0) return SQ_ERROR;
      key = t->nodes[size_t(n)].key;
      if (self._type == OT_TABLE)
        val = sq_deref_slot(t->nodes[size_t(n)].val);
      else
        v->Get(self, key, val, true);
      pos = n + 1;
      break;
    }
    default: return sq_api_error(v, "cannot iterate");
  }
  v->StackAt(-1) = Value(pos);
  v->stack[v->top++] = key;
  v->stack[v->top++] = val;
  return SQ_OK;
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  Value o = v->StackAt(idx);
  if (o._type != OT_WEAKREF) return sq_api_error(v, "the object must be a weakref");
  return sq_api_push_or_error(v, sq_weak_target(o));
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  Value o = v->StackAt(idx);
  if (o._type == OT_TABLE)
    o._unVal.pTable->Clear();
  else if (o._type == OT_ARRAY)
    o._unVal.pArray->values.clear();
  else
    return sq_api_error(v, "clear only works on table and array");
  return SQ_OK;
}
