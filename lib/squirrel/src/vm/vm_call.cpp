// Calls: script frames, native calls, generators, error handler and debug hook dispatch, and the
// interpreter's calls, tail calls and yields.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "vm.h"

namespace {
[[noreturn, gnu::cold]] void raise_nesting_limit(SQVM* vm) {
  if (vm->ss->release_hook_nesting >= 0) vm->RaiseMsg("cannot run script inside a release hook");
  vm->RaiseMsg("Native stack overflow");
}

// Counts re-entries into the VM from C++ (natives, metamethods) so runaway recursion through
// them stops with a catchable error long before the C++ stack runs out.
struct NestingGuard {
  SQVM* vm;
  explicit NestingGuard(SQVM* v) : vm(v) {
    if (vm->ss->native_nesting >= vm->ss->native_nesting_limit) raise_nesting_limit(vm);
    vm->ss->native_nesting++;
  }
  ~NestingGuard() { vm->ss->native_nesting--; }
};
}  // namespace

void SQVM::UnwindTo(size_t nframes) {
  while (frames.size() > nframes) {
    CallFrame& f = frames.back();
    CloseOuters(f.base);
    for (int32_t i = f.base; i < f.top && i < stack_cap; i++) stack[i].Null();
    if (f.generator) {
      f.generator->state = SQGenerator::Dead;
      f.generator->saved.clear();
    }
    int32_t prev_top = f.prev_top, prev_api_base = f.prev_api_base;
    bool root = f.root;
    frames.pop_back();
    if (root) {
      top = prev_top;
      api_base = prev_api_base;
    } else if (!frames.empty()) {
      top = frames.back().top;
    }
  }
  while (!traps.empty() && traps.back().frame >= int32_t(frames.size())) traps.pop_back();
}

Value SQVM::MakeGenerator(SQClosure* c, int32_t args_base, int32_t nargs) {
  int32_t saved_top = top;
  EnterScript(c, args_base, nargs, -1, true);
  CallFrame& f = frames.back();
  SQGenerator* g = new SQGenerator(ss, f.closure);
  Value gen = Value::Ref(OT_GENERATOR, g);
  SQFunctionProto* p = c->Proto();
  g->saved.resize(p->stack_size);
  for (uint32_t i = 0; i < p->stack_size; i++) g->saved[i] = std::move(stack[f.base + int32_t(i)]);
  g->ip = p->code.data();
  frames.pop_back();
  top = saved_top;
  return gen;
}

void SQVM::ResumeGenerator(SQGenerator* g, Value& ret) {
  if (g->state == SQGenerator::Dead) RaiseMsg("resuming dead generator");
  if (g->state == SQGenerator::Running) RaiseMsg("resuming active generator");
  NestingGuard guard(this);
  Value keep = Value::Ref(OT_GENERATOR, g);
  SQClosure* c = g->closure._unVal.pClosure;
  int32_t base = top;
  // Everything that can fail comes before the generator's registers and outers move out: a
  // failure later would strand them above the top.
  EnsureStack(int64_t(base) + c->Proto()->stack_size + 1);
  frames.reserve(frames.size() + 1);
  traps.reserve(traps.size() + g->traps.size());
  for (size_t i = 0; i < g->saved.size(); i++) stack[base + int32_t(i)] = std::move(g->saved[i]);
  // This frame lies above every other frame, so its outers go to the front of the open list,
  // highest index first.
  while (g->open_outers) {
    SQOuter* o = g->open_outers;
    g->open_outers = o->next_open;
    o->stack_index += base;
    o->valptr = &stack[o->stack_index];
    o->next_open = open_outers;
    open_outers = o;
  }
  if (g->this_weak._type != OT_NULL) {
    stack[base] = sq_weak_target(g->this_weak);
    g->this_weak.Null();
  }
  CallFrame& f = frames.emplace_back();
  f.SetClosure(g->closure);
  f.ip = g->ip;
  f.base = base;
  f.top = base + int32_t(c->Proto()->stack_size);
  f.root = true;
  f.generator = g;
  f.prev_top = top;
  f.prev_api_base = api_base;
  int32_t frame_index = int32_t(frames.size()) - 1;
  for (Trap t : g->traps) {
    t.frame = frame_index;
    t.target += base;
    traps.push_back(t);
  }
  g->traps.clear();
  top = frames.back().top;
  g->state = SQGenerator::Running;
  if (!Execute(ret)) RaiseMsg("cannot suspend a thread inside a generator");
}

namespace {
// The parameter-type error of a native's type mask (cold: only its text is built here).
[[noreturn, gnu::cold, gnu::noinline]] void raise_parameter_type(SQVM* vm, int index, SQInteger mask,
                                                                 const Value& arg) {
  std::string expected;
  for (unsigned bit = 1; bit <= _RT_OUTER; bit <<= 1) {
    if (!(unsigned(mask) & bit)) continue;
    if (!expected.empty()) expected += '|';
    expected += sq_type_name(sq_type_of_raw_bit(unsigned(__builtin_ctz(bit))));
  }
  vm->RaiseMsg("parameter %d has an invalid type '%s' ; expected: '%s'", index, sq_type_name(arg._type),
               expected.c_str());
}

// Raises the error of the first check that arguments [args_base, args_base + nargs) fail.
[[noreturn, gnu::cold, gnu::noinline]] void raise_arguments(SQVM* vm, const SQNativeClosure* nc,
                                                            int32_t args_base, int32_t nargs) {
  const SQInteger check = nc->nparamscheck;
  if (check != 0 && (check > 0 ? nargs != check : nargs < -check)) vm->RaiseMsg("wrong number of parameters");
  const int32_t checked = std::min(int32_t(nc->typecheck.size()), nargs);
  for (int32_t k = 0; k < checked; k++) {
    const SQInteger mask = nc->typecheck[size_t(k)];
    const Value& arg = vm->stack[args_base + k];
    if (mask != -1 && !(_RAW_TYPE(unsigned(arg._type)) & unsigned(mask)))
      raise_parameter_type(vm, int(k), mask, arg);
  }
  vm->RaiseMsg("wrong number of parameters");
}

// Leaves a native's frame however the native ended: drops the references in its part of the stack
// (stale numbers may stay, see vm.h) and gives the caller back its top and API base.
struct NativeFrameExit {
  SQVM* vm;
  int32_t args_base, saved_top, saved_api_base;
  ~NativeFrameExit() {
    vm->ReleaseSlots(args_base, vm->top);
    vm->frames.pop_back();
    vm->top = saved_top;
    vm->api_base = saved_api_base;
  }
};

// Ends a native call made straight above the top at `base` with its arguments in [base, end), however
// it ends: the native's exit has released them, unless the call failed before the native's frame was
// made (its argument check, the nesting limit).
struct TopRestore {
  SQVM* vm;
  int32_t base, end;
  ~TopRestore() {
    vm->ReleaseSlots(base, end);
    vm->top = base;
  }
};
}  // namespace

// The native sees exactly its arguments and free variables at [args_base, top). The dead temporaries
// of a calling frame above its arguments keep what they hold (see vm.h): clearing them cost more than
// the native call itself.
[[gnu::always_inline]] inline bool SQVM::EnterNative(SQNativeClosure* nc, int32_t args_base, int32_t nargs,
                                                     int32_t caller_top, Value& ret) {
  NestingGuard guard(this);
  if (frames.size() >= size_t(kMaxCallDepth)) [[unlikely]]
    RaiseMsg("stack overflow");
  if (!nc->ArgumentsFit(&stack[args_base], nargs)) [[unlikely]]
    raise_arguments(this, nc, args_base, nargs);
  const int32_t nouters = int32_t(nc->outers.size());
  const int32_t args_end = args_base + nargs;
  EnsureStack(int64_t(args_end) + nouters + kNativeStackRoom);
  SQObject callee;
  callee._type = OT_NATIVECLOSURE;
  callee._unVal.pNativeClosure = nc;
  const int32_t caller_api_base = api_base;
  frames.emplace_back(callee, args_base, args_end + nouters, caller_top, caller_api_base);
  NativeFrameExit exit{this, args_base, caller_top, caller_api_base};
  top = args_end;
  api_base = args_base;
  for (const Value& o : nc->outers) stack[top++] = o;
  if (nc->env._type == OT_WEAKREF) stack[args_base] = sq_weak_target(nc->env);
  suspend_requested = false;
  const SQInteger r = nc->func(this);
  const bool suspended = suspend_requested;
  suspend_requested = false;
  if (!suspended && r < 0) [[unlikely]] {
    // An error passed on by the native (from its own sq_call) was reported already.
    error_reported = error_reported && sq_raw_equal(lasterror, reported_error);
    throw SQRaise{};
  }
  // A suspending native hands its top value to the resumer (`suspend(x)` gives x, or `this`).
  if ((suspended || r > 0) && top > api_base)
    ret = std::move(stack[top - 1]);
  else
    ret.Null();
  return !suspended;
}

bool SQVM::CallNative(SQNativeClosure* nc, int32_t args_base, int32_t nargs, Value& ret) {
  return EnterNative(nc, args_base, nargs, top, ret);
}

namespace {
// The native accessor of property `key` of the instance at stack[obj], when its class's lookup (for
// _get or _set) is one the VM makes itself; else null.
SQNativeClosure* native_accessor(SQVM* vm, SQMetaMethod mm, int32_t obj, const Value& key, int32_t& hint) {
  SQTable* props = sq_property_table(vm->stack[obj]._unVal.pInstance->Class()->metamethods[mm]);
  if (!props || key._type != OT_STRING) return nullptr;
  const SQTable::Node* n = props->FindHinted(key, hint);
  return n && n->val._type == OT_NATIVECLOSURE ? n->val._unVal.pNativeClosure : nullptr;
}
}  // namespace

// Calls native accessor nc with the instance at stack[obj] (and the value at stack[val] when val >= 0)
// straight above the top. False when it threw null, which a lookup takes for "no such member".
bool SQVM::CallAccessor(SQNativeClosure* nc, int32_t obj, int32_t val, Value& out) {
  const int32_t base = top, nargs = val >= 0 ? 2 : 1;
  EnsureStack(int64_t(base) + nargs);
  stack[base] = stack[obj];
  if (val >= 0) stack[base + 1] = stack[val];
  TopRestore restore{this, base, base + nargs};
  bool done;
  try {
    done = EnterNative(nc, base, nargs, base + nargs, out);
  } catch (const SQRaise&) {
    if (lasterror._type == OT_NULL) return false;
    throw;
  }
  if (!done) RaiseMsg("cannot suspend inside a metamethod or native call");
  return true;
}

namespace {
// The field an accessor declared with sq_setnativefield works on for the instance at stack[obj] and its
// kind, or null when the instance is not one it serves.
char* native_field(const SQVM* vm, const SQNativeClosure* nc, int32_t obj, uint8_t& kind) {
  const SQInstance* inst = vm->stack[obj]._unVal.pInstance;
  const SQNativeClosure::Field* f = nc->FieldFor(inst->Class()->typetag);
  if (!f || !inst->up) return nullptr;
  char* object = static_cast<char*>(inst->up);
  if (f->indirect) {
    std::memcpy(&object, object, sizeof object);
    if (!object) return nullptr;
  }
  kind = f->kind;
  return object + f->offset;
}
}  // namespace

void SQVM::GetPropertyAt(int32_t dst, int32_t obj, const Value& key, int32_t& hint) {
  SQNativeClosure* nc = native_accessor(this, MT_GET, obj, key, hint);
  if (!nc) return GetAt(dst, obj, key);
  uint8_t kind;
  if (const char* field = native_field(this, nc, obj, kind)) {
    uint32_t bits;
    std::memcpy(&bits, field, sizeof bits);
    Value& slot = stack[dst];
    SQObject old = slot;
    slot._type = kind == SQ_NATIVEFIELD_FLOAT ? OT_FLOAT : OT_INTEGER;
    sq_store_payload(slot, bits);
    sqobj_release(old);
    return;
  }
  Value out;
  if (!CallAccessor(nc, obj, -1, out)) {
    // No such member after all: the rest of the full get, the default delegate.
    const Value& dd = ss->DefaultDelegate(OT_INSTANCE);
    if (dd._type != OT_TABLE || !dd._unVal.pTable->Get(key, out)) RaiseIndexError(key);
  }
  stack[dst] = std::move(out);
}

void SQVM::SetPropertyAt(int32_t obj, const Value& key, int32_t val, int32_t& hint) {
  SQNativeClosure* nc = native_accessor(this, MT_SET, obj, key, hint);
  if (!nc) return SetAt(obj, key, val);
  uint8_t kind;
  if (char* field = native_field(this, nc, obj, kind)) {
    const Value& v = stack[val];
    if (kind == SQ_NATIVEFIELD_FLOAT && (v._type == OT_FLOAT || v._type == OT_INTEGER)) {
      const SQFloat f = v._type == OT_FLOAT ? v._unVal.fFloat : SQFloat(v._unVal.nInteger);
      std::memcpy(field, &f, sizeof f);
      return;
    }
    if (kind == SQ_NATIVEFIELD_INT32 && v._type == OT_INTEGER) {
      std::memcpy(field, &v._unVal.nInteger, sizeof(int32_t));
      return;
    }
  }
  Value ignored;
  if (!CallAccessor(nc, obj, val, ignored)) RaiseIndexError(key);
}

bool SQVM::Call(const Value callee, int32_t args_base, int32_t nargs, Value& ret) {
  switch (callee._type) {
    case OT_CLOSURE: {
      SQClosure* c = callee._unVal.pClosure;
      if (c->Proto()->is_generator) {
        ret = MakeGenerator(c, args_base, nargs);
        return true;
      }
      NestingGuard guard(this);
      EnterScript(c, args_base, nargs, -1, true);
      return Execute(ret);
    }
    case OT_NATIVECLOSURE: return CallNative(callee._unVal.pNativeClosure, args_base, nargs, ret);
    case OT_CLASS: {
      SQClass* cls = callee._unVal.pClass;
      Value inst = CreateInstance(cls);
      stack[args_base] = inst;
      if (cls->constructor_index >= 0) {
        Value ctor = cls->methods[size_t(cls->constructor_index)].val, ignored;
        if (!Call(ctor, args_base, nargs, ignored)) RaiseMsg("cannot suspend inside a constructor");
      }
      ret = inst;
      return true;
    }
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      Value mm;
      if (MetaMethod(callee, MT_CALL, mm)) {
        // _call(env, args...) with `this` = the called object.
        std::vector<Value> args;
        args.reserve(size_t(nargs) + 1);
        args.push_back(callee);
        for (int32_t i = 0; i < nargs; i++) args.push_back(stack[args_base + i]);
        CallWith(mm, args.data(), int(args.size()), ret);
        return true;
      }
      break;
    }
    default: break;
  }
  RaiseMsg("attempt to call '%s'", sq_type_name(callee._type));
}

namespace {
// Whether `callee` is a script function that takes exactly nargs arguments as they are (no
// defaults, no vargv, not a generator), with no debug hook to tell of the call: then
// call_above_top can run it.
SQClosure* plain_script_callee(const SQVM* vm, const Value& callee, int nargs) {
  if (callee._type != OT_CLOSURE || vm->HasDebugHook()) return nullptr;
  SQClosure* c = callee._unVal.pClosure;
  return nargs == c->plain_nargs ? c : nullptr;
}

// Runs c in a root frame straight above the top, with argument k (`this` first) read from arg(k).
// The frame borrows c from the caller's value, which outlives it (an error unwinds the frame before
// it leaves Execute). Its return leaves the top where it was and no reference above it.
template <class Arg>
void call_above_top(SQVM* vm, SQClosure* c, int nargs, Arg arg, Value& ret) {
  NestingGuard guard(vm);
  if (vm->frames.size() >= size_t(kMaxCallDepth)) vm->RaiseMsg("stack overflow");
  const int32_t base = vm->top, frame_top = base + int32_t(c->stack_size);
  vm->EnsureStack(int64_t(frame_top) + 1);
  // The frame first: should it fail to grow the frame list, no argument is left above the top.
  vm->frames.emplace_back(c, c->code, base, frame_top, -1, base, vm->api_base, true, true);
  // Slots above the top may hold a calling frame's dead references (vm.h): assigned, not constructed.
  Value* slot = vm->stack + base;
  for (int k = 0; k < nargs; k++) slot[k] = arg(k);
  if (c->env._type == OT_WEAKREF) slot[0] = sq_weak_target(c->env);
  vm->top = frame_top;
  if (!vm->Execute(ret)) vm->RaiseMsg("cannot suspend inside a metamethod or native call");
}
}  // namespace

void SQVM::CallWith(const Value callee, const Value* args, int nargs, Value& ret) {
  if (SQClosure* c = plain_script_callee(this, callee, nargs)) {
    call_above_top(
        this, c, nargs, [args](int k) -> const Value& { return args[k]; }, ret);
    return;
  }
  if (callee._type == OT_NATIVECLOSURE) {
    // A frameless form reads the arguments where they lie; no form changes them.
    SQNativeClosure* nc = callee._unVal.pNativeClosure;
    Value* in_place = const_cast<Value*>(args);
    const SQFastNative form = nc->fast ? nc->fast : nc->host_fast;
    if (form && nc->FastArgumentsFit(in_place, nargs)) {
      Value result;
      if (form(this, nc, in_place, nargs, result)) {
        ret = std::move(result);
        return;
      }
    }
  }
  int32_t base = top;
  EnsureStack(int64_t(base) + nargs + 1);
  for (int i = 0; i < nargs; i++) stack[base + i] = args[i];
  if (callee._type == OT_NATIVECLOSURE) {
    TopRestore restore{this, base, base + nargs};
    if (!EnterNative(callee._unVal.pNativeClosure, base, nargs, base + nargs, ret))
      RaiseMsg("cannot suspend inside a metamethod or native call");
    return;
  }
  top = base + nargs;
  bool ok;
  try {
    ok = Call(callee, base, nargs, ret);
  } catch (...) {
    for (int32_t i = base; i < top; i++) stack[i].Null();
    top = base;
    throw;
  }
  for (int32_t i = base; i < top; i++) stack[i].Null();
  top = base;
  if (!ok) RaiseMsg("cannot suspend inside a metamethod or native call");
}

namespace {
struct BoundaryScope {
  int32_t& boundary;
  int32_t saved;
  ~BoundaryScope() { boundary = saved; }
};
}  // namespace

void SQVM::CallBack(const Value& callee, const SQObject* const* args, int nargs, Value& ret) {
  BoundaryScope scope{report_boundary, report_boundary};
  report_boundary = -1;
  if (SQClosure* c = plain_script_callee(this, callee, nargs)) {
    call_above_top(
        this, c, nargs, [args](int k) -> const SQObject& { return *args[k]; }, ret);
    return;
  }
  std::vector<Value> copies;
  copies.reserve(size_t(nargs));
  for (int k = 0; k < nargs; k++) copies.emplace_back(*args[k]);
  CallWith(callee, copies.data(), nargs, ret);
}

bool SQVM::CallPlainAtTop(int32_t nargs, bool report, Value& ret) {
  const int32_t args_base = top - nargs;
  SQClosure* c = plain_script_callee(this, stack[args_base - 1], nargs);
  if (!c) return false;
  // Reported from the callee's frame up, as sq_call does: a script try around the call still lets
  // the handler see the error first.
  BoundaryScope scope{report_boundary, report_boundary};
  report_boundary = report ? int32_t(frames.size()) : -1;
  // The callee stays in its slot below the arguments, under the new frame, until the call returns.
  try {
    call_above_top(
        this, c, nargs, [this, args_base](int k) -> const Value& { return stack[args_base + k]; }, ret);
  } catch (const SQRaise&) {
    HandleUncaught();  // an error before the callee ran (nesting, depth); the callee's own went already
    throw;
  }
  return true;
}

void SQVM::CallErrorHandler(const Value& err) {
  if (errorhandler._type != OT_CLOSURE && errorhandler._type != OT_NATIVECLOSURE) return;
  if (in_debughook) return;
  error_reported = true;
  reported_error = err;
  Value saved_error = lasterror;
  Value handler = errorhandler, ignored;
  Value args[2] = {roottable, err};
  try {
    CallWith(handler, args, 2, ignored);
  } catch (const SQRaise&) {
    // Errors inside the handler are swallowed, running out of memory included.
  } catch (const SQOutOfMemory&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  lasterror = saved_error;
}

void SQVM::CallDebugHook(int type, const SQObject& source, int line, const SQObject& funcname) {
  SetInDebugHook(true);
  struct Reset {
    SQVM* vm;
    ~Reset() { vm->SetInDebugHook(false); }
  } reset{this};
  if (native_debughook) {
    native_debughook(this, type, source._type == OT_STRING ? source._unVal.pString->data : nullptr, line,
                     funcname._type == OT_STRING ? funcname._unVal.pString->data : nullptr);
    return;
  }
  Value hook = debughook, ignored;
  Value args[5] = {roottable, Value(SQInteger(type)), Value(source), Value(SQInteger(line)), Value(funcname)};
  Value saved_error = lasterror;
  try {
    CallWith(hook, args, 5, ignored);
  } catch (const SQRaise&) {
  }
  lasterror = saved_error;
}

void SQVM::HandleUncaught() {
  if (report_boundary < 0 || error_reported) return;
  for (const Trap& t : traps)
    if (t.frame >= report_boundary && t.frame < int32_t(frames.size())) return;
  CallErrorHandler(lasterror);
}

// ---- the interpreter's calls, tail calls and yields ------------------------------------------

// A suspension is only possible straight out of the outermost Execute of a thread, never from a
// generator or from inside a native's or a metamethod's own call.
static bool can_suspend(const SQVM* vm) { return vm->execute_nesting == 1 && !vm->frames.back().generator; }

SQVM::FrameStep SQVM::CallInstruction(const sqc::Instruction& i, int32_t entry, Value& ret) {
  CallFrame* cf = &frames.back();
  const int32_t args_base = cf->base + i.b + 1, target = cf->base + i.a;
  const Value& callee_slot = stack[cf->base + i.b];
  if (callee_slot._type == OT_CLOSURE && !callee_slot._unVal.pClosure->Proto()->is_generator) {
    EnterScript(callee_slot._unVal.pClosure, args_base, i.c, target, false);
    return FrameStep::kRun;
  }
  // A native (its frame takes a reference to it before any of its code runs, so no copy is
  // needed), a class (its constructor), a generator function or an object with _call.
  if (callee_slot._type == OT_NATIVECLOSURE) return CallNativeInstruction(i, entry, ret);
  Value result;
  top = cf->top;
  const bool done = Call(callee_slot, args_base, i.c, result);
  top = frames.back().top;
  if (!done) return SuspendAfterCall(target, entry, result, ret);
  stack[target] = std::move(result);
  return FrameStep::kNext;
}

SQVM::FrameStep SQVM::SuspendAfterCall(int32_t target, int32_t entry, Value& result, Value& ret) {
  if (!can_suspend(this)) RaiseMsg("cannot suspend through a native call or metamethod");
  suspend_target = target;
  suspended_entry = entry;
  state = SQ_VMSTATE_SUSPENDED;
  ret = std::move(result);
  return FrameStep::kSuspend;
}

// The frame's top is handed over, not stored and read back: an 8-byte read of the top and the API base
// together right after a 4-byte store of the top would stall.
SQVM::FrameStep SQVM::CallNativeInstruction(const sqc::Instruction& i, int32_t entry, Value& ret) {
  const CallFrame& cf = frames.back();
  const int32_t base = cf.base, target = base + i.a, args_base = base + i.b + 1;
  Value result;
  if (!EnterNative(stack[base + i.b]._unVal.pNativeClosure, args_base, i.c, cf.top, result)) [[unlikely]]
    return SuspendAfterCall(target, entry, result, ret);
  stack[target] = std::move(result);
  return FrameStep::kNext;
}

bool SQVM::CallHostFormInstruction(const sqc::Instruction& i) {
  const int32_t base = frames.back().base, args_base = base + i.b + 1;
  SQNativeClosure* nc = stack[base + i.b]._unVal.pNativeClosure;
  Value result;
  if (!nc->HostArgumentsFit(&stack[args_base], i.c) ||
      !nc->host_fast(this, nc, &stack[args_base], i.c, result))
    return false;
  // It may have called back into the VM: the stack is found anew, by index.
  ReleaseSlots(args_base, args_base + i.c);
  stack[base + i.a] = std::move(result);
  return true;
}

SQVM::FrameStep SQVM::TailCallInstruction(const sqc::Instruction& i, int32_t entry, Value& ret) {
  CallFrame* cf = &frames.back();
  Value callee = stack[cf->base + i.b];
  if (callee._type == OT_CLOSURE && !callee._unVal.pClosure->Proto()->is_generator && !cf->generator &&
      !HasDebugHook()) {
    // Drop this frame: move callee's arguments down to our base and reuse the slot.
    CallFrame old = std::move(frames.back());
    CloseOuters(old.base);
    while (!traps.empty() && traps.back().frame >= int32_t(frames.size()) - 1) traps.pop_back();
    int32_t nargs = i.c;
    for (int32_t k = 0; k < nargs; k++) stack[old.base + k] = std::move(stack[old.base + i.b + 1 + k]);
    for (int32_t k = old.base + nargs; k < old.top; k++) stack[k].Null();
    frames.pop_back();
    int32_t saved_top = top;
    top = old.base + nargs;
    EnterScript(callee._unVal.pClosure, old.base, nargs, old.target, old.root);
    // A callee smaller than the caller below leaves that caller's dead temporaries
    // above the new top (those of the dropped frame are cleared already).
    if (saved_top > top) ReleaseSlots(std::max(top, old.top), saved_top);
    frames.back().prev_top = old.root ? old.prev_top : saved_top;
    frames.back().prev_api_base = old.prev_api_base;
    return FrameStep::kRun;
  }
  top = cf->top;
  Value result;
  bool done = Call(callee, cf->base + i.b + 1, i.c, result);
  cf = &frames.back();
  if (!done) {
    // Suspended inside a native: on wakeup, return the value it receives, which goes to the
    // spare register that the prototype's last RETURN hands on.
    if (!can_suspend(this)) RaiseMsg("cannot suspend through a native call or metamethod");
    const std::vector<sqc::Instruction>& code = cf->closure._unVal.pClosure->Proto()->code;
    cf->ip = &code.back();
    suspend_target = cf->base + int32_t(code.back().a);
    suspended_entry = entry;
    state = SQ_VMSTATE_SUSPENDED;
    ret = std::move(result);
    return FrameStep::kSuspend;
  }
  // The result goes to this frame's first register, which LeaveScript hands on.
  stack[cf->base] = std::move(result);
  return LeaveScript(cf->base, ret) ? FrameStep::kReturn : FrameStep::kRun;
}

// The frame's registers, open outers and handlers move into the generator; `this` is kept weakly
// while it sleeps.
void SQVM::YieldInstruction(const sqc::Instruction& i, Value& ret) {
  CallFrame* cf = &frames.back();
  SQGenerator* g = cf->generator;
  if (!g) RaiseMsg("cannot yield outside a generator");
  int32_t base = cf->base, n = int32_t(cf->closure._unVal.pClosure->Proto()->stack_size);
  Value result = i.a == sqc::kNoRegister ? Value() : stack[base + i.a];
  g->saved.resize(size_t(n));
  for (int32_t k = 0; k < n; k++) g->saved[size_t(k)] = std::move(stack[base + k]);
  // The frame's open outers move with its registers (ResumeGenerator moves them back).
  while (open_outers && open_outers->stack_index >= base) {
    SQOuter* o = open_outers;
    open_outers = o->next_open;
    o->stack_index -= base;
    o->valptr = &g->saved[size_t(o->stack_index)];
    o->next_open = g->open_outers;
    g->open_outers = o;
  }
  if (sq_isrefcounted_type(g->saved[0]._type)) {
    g->this_weak = sq_weakref_of(g->saved[0]);
    g->saved[0].Null();
  }
  g->ip = &i + 1;
  int32_t frame_index = int32_t(frames.size()) - 1;
  while (!traps.empty() && traps.back().frame >= frame_index) {
    Trap t = traps.back();
    traps.pop_back();
    t.target -= base;
    g->traps.insert(g->traps.begin(), t);
  }
  g->state = SQGenerator::Suspended;
  int32_t prev_top = cf->prev_top, prev_api_base = cf->prev_api_base;
  frames.pop_back();
  top = prev_top;
  api_base = prev_api_base;
  ret = std::move(result);
}
