// C API: calls, errors, host references, garbage collection, debug information.
#include <cstdint>
#include <cstring>

#include "api_internal.h"
#include "sqcalltruth.h"
#include "../vm/gc.h"

namespace {

// sq_call up to its result: on success the arguments are gone (or kept above api_base by a callee
// that suspended) and `ret` holds the result or the suspend value; on failure the stack is as
// sq_call leaves it. Each caller names its own instance, so the guard stays inlined in each.
template <int kCaller>
[[gnu::always_inline]] inline SQRESULT call_at_top(HSQUIRRELVM v, SQInteger params, SQBool raiseerror,
                                                   Value& ret) {
  if (params < 1 || v->top - v->api_base < params + 1)
    return sq_api_error(v, "not enough parameters in the stack");
  int32_t args_base = v->top - int32_t(params);
  Value callee = v->stack[args_base - 1];
  bool finished = true;
  int32_t saved_boundary = v->report_boundary;
  size_t nframes = v->frames.size();
  v->report_boundary = raiseerror ? int32_t(nframes) : -1;
  auto leave_failed = [&] {
    v->report_boundary = saved_boundary;
    sq_api_drop_frames(v, nframes);
    if (v->top > args_base) v->Pop(v->top - args_base);
  };
  SQRESULT r;
  try {
    r = sq_api_guard(v, [&]() -> SQRESULT {
      try {
        finished = v->Call(callee, args_base, int32_t(params), ret);
      } catch (const SQRaise&) {
        // Errors raised before any script ran (bad callee, a class's constructor). A native callee's
        // own failure, its parameter check included, is not a script error: whoever catches or
        // finally reports it decides, as a native called from script code.
        if (callee._type != OT_NATIVECLOSURE) v->HandleUncaught();
        throw;
      }
      return SQ_OK;
    });
  } catch (...) {
    // A host's own exception from its native is the host's to catch (see sq_api_drop_frames).
    leave_failed();
    throw;
  }
  if (SQ_FAILED(r)) {
    leave_failed();
    return r;
  }
  v->report_boundary = saved_boundary;
  if (!finished) {
    // The callee suspended this VM: its frames stay, out of the host's reach (they borrow
    // closures from their registers); the suspend value is handed out above them.
    v->api_base = v->top;
    return SQ_OK;
  }
  if (v->top > args_base) v->Pop(v->top - args_base);
  return SQ_OK;
}

}  // namespace

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  Value ret;
  const SQRESULT r = call_at_top<0>(v, params, raiseerror, ret);
  if (SQ_FAILED(r)) return r;
  return retval ? sq_api_push_or_error(v, ret) : SQ_OK;
}

SQRESULT sqx_calltruth(HSQUIRRELVM v, SQInteger params, SQBool raiseerror, SQBool* truth) {
  Value ret;
  const SQRESULT r = call_at_top<1>(v, params, raiseerror, ret);
  if (SQ_FAILED(r)) return r;
  *truth = sq_truthy(ret) ? SQTrue : SQFalse;
  return SQ_OK;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  Value g = v->StackAt(-1);
  if (g._type != OT_GENERATOR) return sq_api_error(v, "only generators can be resumed");
  Value ret;
  int32_t saved_boundary = v->report_boundary;
  size_t nframes = v->frames.size();
  v->report_boundary = raiseerror ? int32_t(nframes) : -1;
  SQRESULT r;
  try {
    r = sq_api_guard(v, [&]() -> SQRESULT {
      try {
        v->ResumeGenerator(g._unVal.pGenerator, ret);
      } catch (const SQRaise&) {
        v->HandleUncaught();
        throw;
      }
      return SQ_OK;
    });
  } catch (...) {
    v->report_boundary = saved_boundary;
    sq_api_drop_frames(v, nframes);
    throw;
  }
  v->report_boundary = saved_boundary;
  if (SQ_FAILED(r)) {
    sq_api_drop_frames(v, nframes);
    return r;
  }
  return retval ? sq_api_push_or_error(v, ret) : SQ_OK;
}

static CallFrame* frame_at(SQVM* v, SQUnsignedInteger level) {
  if (level >= v->frames.size()) return nullptr;
  return &v->frames[v->frames.size() - 1 - level];
}

static uint32_t frame_pc(const CallFrame& f) {
  SQFunctionProto* p = f.closure._unVal.pClosure->Proto();
  uint32_t pc = uint32_t(f.ip - p->code.data());
  return pc > 0 ? pc - 1 : 0;
}

const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  CallFrame* f = frame_at(v, level);
  if (!f || f->native) return nullptr;
  SQClosure* c = f->closure._unVal.pClosure;
  SQFunctionProto* p = c->Proto();
  if (idx < c->outer_count) {
    if (!sq_api_push(v, *c->Outers()[idx]._unVal.pOuter->valptr)) return nullptr;
    return p->outers[idx].name._unVal.pString->data;
  }
  idx -= SQUnsignedInteger(c->outer_count);
  uint32_t pc = frame_pc(*f);
  for (const auto& l : p->locals) {
    if (pc < l.start_pc || pc >= l.end_pc) continue;
    if (idx-- == 0) {
      if (!sq_api_push(v, v->stack[f->base + int32_t(l.reg)])) return nullptr;
      return l.name._unVal.pString->data;
    }
  }
  return nullptr;
}

SQRESULT sq_getcallee(HSQUIRRELVM v) {
  // From a native, the callee is the script function that called it.
  for (size_t i = v->frames.size(); i-- > 0;) {
    if (i + 1 == v->frames.size() && v->frames[i].native && v->frames.size() > 1) continue;
    return sq_api_push_or_error(v, v->frames[i].closure);
  }
  return sq_api_error(v, "no closure in the calls stack");
}

const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  Value self = v->StackAt(idx);
  if (self._type == OT_CLOSURE) {
    SQClosure* c = self._unVal.pClosure;
    if (nval >= c->outer_count) return nullptr;
    if (!sq_api_push(v, *c->Outers()[nval]._unVal.pOuter->valptr)) return nullptr;
    return c->Proto()->outers[nval].name._unVal.pString->data;
  }
  if (self._type == OT_NATIVECLOSURE) {
    SQNativeClosure* c = self._unVal.pNativeClosure;
    if (nval >= c->outers.size()) return nullptr;
    if (!sq_api_push(v, c->outers[nval])) return nullptr;
    return "@NATIVE";
  }
  return nullptr;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  if (!err) {
    v->lasterror.Null();
    return SQ_ERROR;
  }
  return sq_api_guard(v, [&]() -> SQRESULT {
    v->lasterror = v->ss->Str(err);
    return SQ_ERROR;
  });
}

SQRESULT sq_throwobject(HSQUIRRELVM v) {
  if (v->top <= v->api_base) return sq_api_error(v, "not enough parameters");
  v->lasterror = v->stack[v->top - 1];
  v->Pop(1);
  return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->lasterror.Null(); }
void sq_getlasterror(HSQUIRRELVM v) { sq_api_push_value(v, v->lasterror); }

// ---- host references -----------------------------------------------------------------------------

// Without memory for the bookkeeping no reference is taken (the last error says so).
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!sq_isrefcounted_type(po->_type)) return;
  SQRESULT r = sq_api_guard(v, [&]() -> SQRESULT {
    v->ss->host_refs[po->_unVal.pRefCounted]++;
    return SQ_OK;
  });
  if (SQ_FAILED(r)) return sq_api_push_failed(v, false);
  po->_unVal.pRefCounted->refs++;
}

SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!sq_isrefcounted_type(po->_type)) return SQTrue;
  auto it = v->ss->host_refs.find(po->_unVal.pRefCounted);
  if (it == v->ss->host_refs.end()) return SQFalse;
  bool last = --it->second == 0;
  if (last) v->ss->host_refs.erase(it);
  SQObject o = *po;
  if (last) sq_resetobject(po);
  sqobj_release(o);
  return last ? SQTrue : SQFalse;
}

SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT* po) {
  if (!sq_isrefcounted_type(po->_type)) return 0;
  auto it = v->ss->host_refs.find(po->_unVal.pRefCounted);
  return it == v->ss->host_refs.end() ? 0 : it->second;
}

// ---- garbage collector ---------------------------------------------------------------------------

// -1 with the last error set when the collector runs out of memory.
SQInteger sq_collectgarbage(HSQUIRRELVM v) {
  SQInteger freed = 0;
  SQRESULT r = sq_api_guard(v, [&]() -> SQRESULT {
    freed = sq_gc_collect(v->ss);
    return SQ_OK;
  });
  return SQ_FAILED(r) ? r : freed;
}

SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) {
  if (!sq_api_room(v, 1)) return SQ_ERROR;
  return sq_api_guard(v, [&]() -> SQRESULT {
    std::vector<SQCollectable*> dead = sq_gc_find_unreachable(v->ss);
    Value arr;
    if (!dead.empty()) {
      arr = sq_new_array(v->ss, 0);
      arr._unVal.pArray->values.reserve(dead.size());
      for (SQCollectable* o : dead) {
        arr._unVal.pArray->values.push_back(Value::Ref(o->objtype, o));
        o->refs--;  // drop the collector's reference; the array holds one now
      }
    }
    v->stack[v->top++] = arr;
    return SQ_OK;
  });
}

// ---- debug interface ----------------------------------------------------------------------------

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  if (level < 0) return SQ_ERROR;
  CallFrame* f = frame_at(v, SQUnsignedInteger(level));
  if (!f) return SQ_ERROR;
  if (f->native) {
    const Value& name = f->closure._unVal.pNativeClosure->name;
    si->funcname = name._type == OT_STRING ? name._unVal.pString->data : "unknown";
    si->source = nullptr;
    si->line = -1;
    return SQ_OK;
  }
  SQFunctionProto* p = f->closure._unVal.pClosure->Proto();
  si->funcname = p->name._type == OT_STRING ? p->name._unVal.pString->data : "unknown";
  si->source = p->source_name._type == OT_STRING ? p->source_name._unVal.pString->data : "unknown";
  si->line = p->LineOf(frame_pc(*f));
  return SQ_OK;
}

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi) {
  if (level < 0) return sq_api_error(v, "invalid level");
  CallFrame* f = frame_at(v, SQUnsignedInteger(level));
  if (!f || f->native) return sq_api_error(v, "the object is not a closure");
  SQFunctionProto* p = f->closure._unVal.pClosure->Proto();
  fi->funcid = p;
  fi->name = p->name._type == OT_STRING ? p->name._unVal.pString->data : "unknown";
  fi->source = p->source_name._type == OT_STRING ? p->source_name._unVal.pString->data : "unknown";
  return SQ_OK;
}

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                           SQUnsignedInteger* nfreevars) {
  Value o = v->StackAt(idx);
  if (o._type == OT_CLOSURE) {
    SQFunctionProto* p = o._unVal.pClosure->Proto();
    *nparams = p->nparams;
    *nfreevars = SQUnsignedInteger(o._unVal.pClosure->outer_count);
    return SQ_OK;
  }
  if (o._type == OT_NATIVECLOSURE) {
    *nparams = SQUnsignedInteger(o._unVal.pNativeClosure->nparamscheck);
    *nfreevars = SQUnsignedInteger(o._unVal.pNativeClosure->outers.size());
    return SQ_OK;
  }
  return sq_api_error(v, "the object is not a closure");
}

SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx) {
  Value o = v->StackAt(idx);
  if (o._type == OT_CLOSURE) return sq_api_push_or_error(v, o._unVal.pClosure->Proto()->name);
  if (o._type == OT_NATIVECLOSURE) return sq_api_push_or_error(v, o._unVal.pNativeClosure->name);
  return sq_api_error(v, "the target is not a closure");
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  Value o = v->StackAt(idx);
  if (o._type != OT_NATIVECLOSURE) return sq_api_error(v, "the object is not a nativeclosure");
  return sq_api_guard(v, [&]() -> SQRESULT {
    o._unVal.pNativeClosure->name = name ? v->ss->Str(name) : Value();
    return SQ_OK;
  });
}

SQRESULT sq_setpropertylookup(HSQUIRRELVM v, SQInteger idx) {
  Value& o = v->StackAt(idx);
  if (o._type != OT_NATIVECLOSURE) return sq_api_error(v, "the object is not a nativeclosure");
  SQNativeClosure* nc = o._unVal.pNativeClosure;
  if (nc->outers.empty() || nc->outers[0]._type != OT_TABLE)
    return sq_api_error(v, "the first free variable is not a table");
  nc->property_lookup = true;
  return SQ_OK;
}

SQRESULT sq_setnativefield(HSQUIRRELVM v, SQInteger idx, SQUserPointer classtag, SQInteger offset,
                           SQInteger kind) {
  Value& o = v->StackAt(idx);
  if (o._type != OT_NATIVECLOSURE) return sq_api_error(v, "the object is not a nativeclosure");
  const SQInteger plain = kind & ~SQInteger(SQ_NATIVEFIELD_INDIRECT);
  if ((plain != SQ_NATIVEFIELD_FLOAT && plain != SQ_NATIVEFIELD_INT32) || offset < 0 || offset > INT32_MAX ||
      !classtag)
    return sq_api_error(v, "invalid native field");
  return sq_api_guard(v, [&]() -> SQRESULT {
    o._unVal.pNativeClosure->DeclareField(
        {classtag, int32_t(offset), uint8_t(plain), (kind & SQ_NATIVEFIELD_INDIRECT) != 0});
    return SQ_OK;
  });
}

SQRESULT sq_getnativefield(HSQUIRRELVM v, SQInteger idx, SQUserPointer classtag, SQInteger* offset,
                           SQInteger* kind) {
  const Value& o = v->StackAt(idx);
  if (o._type != OT_NATIVECLOSURE) return sq_api_error(v, "the object is not a nativeclosure");
  const SQNativeClosure::Field* f = classtag ? o._unVal.pNativeClosure->FieldFor(classtag) : nullptr;
  if (!f) return SQ_ERROR;
  *offset = f->offset;
  *kind = f->kind | (f->indirect ? SQ_NATIVEFIELD_INDIRECT : 0);
  return SQ_OK;
}

namespace {
bool call_api_fast_form(SQVM* v, const SQNativeClosure* self, Value* args, int32_t nargs, Value& result) {
  HSQOBJECT out;
  out._type = OT_NULL;
  out._unVal.pUserPointer = nullptr;
  if (!self->api_fast(v, args, nargs, &out)) return false;
  result = Value(out);
  return true;
}

bool call_api_fast_method(SQVM* v, const SQNativeClosure* self, Value* args, int32_t nargs, Value& result) {
  HSQOBJECT out;
  out._type = OT_NULL;
  out._unVal.pUserPointer = nullptr;
  const Value* data = self->outers.empty() ? nullptr : self->outers.data();
  const int32_t top = v->top;
  const SQInteger answered = self->api_method(
      v, args, nargs, data && data->_type == OT_USERDATA ? data->_unVal.pUserData->payload : nullptr, &out);
  if (answered == SQ_FASTRESULT_PUSHED && v->top > top) [[likely]] {
    result = std::move(v->stack[v->top - 1]);
  } else if (answered < 0) [[unlikely]] {
    v->ReleaseSlots(top, v->top);
    v->top = top;
    // As a native's own error return: raised where it was called, not yet reported.
    v->error_reported = v->error_reported && sq_raw_equal(v->lasterror, v->reported_error);
    throw SQRaise{};
  } else if (answered == 1) {
    result = Value(out);
  }
  if (v->top != top) {
    v->ReleaseSlots(top, v->top);
    v->top = top;
  }
  return answered > 0;
}

// Gives the native closure at idx the host's form (f or m; both null: none).
SQRESULT set_host_form(HSQUIRRELVM v, SQInteger idx, SQFASTFUNCTION f, SQFASTMETHOD m) {
  Value& o = v->StackAt(idx);
  if (o._type != OT_NATIVECLOSURE) return sq_api_error(v, "the object is not a nativeclosure");
  SQNativeClosure* nc = o._unVal.pNativeClosure;
  nc->api_fast = f;
  nc->api_method = m;
  if (m)
    nc->SetFastForm(call_api_fast_method, SQNativeClosure::kMaxFastArgs, true);
  else  // the plain form sees no free variables
    nc->SetFastForm(f && nc->outers.empty() ? call_api_fast_form : nullptr);
  if ((f || m) && !nc->fast && !nc->host_fast) return sq_api_error(v, "the closure cannot take a fast form");
  return SQ_OK;
}
}  // namespace

SQRESULT sq_setfastform(HSQUIRRELVM v, SQInteger idx, SQFASTFUNCTION f) {
  return set_host_form(v, idx, f, nullptr);
}

SQRESULT sq_setfastmethod(HSQUIRRELVM v, SQInteger idx, SQFASTMETHOD f) {
  return set_host_form(v, idx, nullptr, f);
}

void sq_setdebughook(HSQUIRRELVM v) {
  if (v->top <= v->api_base) return;
  Value h = v->stack[v->top - 1];
  if (h._type == OT_CLOSURE || h._type == OT_NATIVECLOSURE || h._type == OT_NULL) {
    v->SetDebugHook(h, nullptr);
  }
  v->Pop(1);
}

void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) { v->SetDebugHook(Value(), hook); }
