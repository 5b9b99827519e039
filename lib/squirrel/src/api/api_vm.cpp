// C API: virtual machine lifetime, threads, output functions, suspension, compilation.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "api_internal.h"
#include "../builtins/builtins.h"
#include "../compiler/compiler.h"
#include "../vm/gc.h"
#include "../vm/proto_verifier.h"

namespace {

// The compiler's view of the const table: literals are inlined, tables are enums.
class ConstTableScope : public sqc::ConstantScope {
 public:
  explicit ConstTableScope(SQVM* v) : vm_(v) {}

  Found lookup(std::string_view name, sqc::Literal& value) override {
    Value v;
    if (!Read(vm_->ss->consts, name, v)) return Found::Nothing;
    if (v._type == OT_TABLE) return Found::Enum;
    return ToLiteral(v, value) ? Found::Literal : Found::Other;
  }
  bool lookup_member(std::string_view name, std::string_view member, sqc::Literal& value) override {
    Value t, v;
    if (!Read(vm_->ss->consts, name, t) || t._type != OT_TABLE) return false;
    if (!Read(t, member, v)) return false;
    return ToLiteral(v, value);
  }
  void define_constant(std::string_view name, const sqc::Literal& value) override {
    if (vm_->ss->consts._type != OT_TABLE) return;
    vm_->ss->consts._unVal.pTable->NewSlot(vm_->ss->Str(std::string(name)), FromLiteral(value));
  }
  void define_enum(std::string_view name,
                   const std::vector<std::pair<std::string, sqc::Literal>>& members) override {
    if (vm_->ss->consts._type != OT_TABLE) return;
    Value t = sq_new_table(vm_->ss);
    for (auto& m : members) t._unVal.pTable->NewSlot(vm_->ss->Str(m.first), FromLiteral(m.second));
    vm_->ss->consts._unVal.pTable->NewSlot(vm_->ss->Str(std::string(name)), t);
  }

 private:
  bool Read(const Value& table, std::string_view key, Value& out) {
    if (table._type != OT_TABLE) return false;
    return table._unVal.pTable->Get(vm_->ss->Str(key.data(), key.size()), out);
  }
  static bool ToLiteral(const Value& v, sqc::Literal& lit) {
    switch (v._type) {
      case OT_NULL: lit = sqc::Literal::null(); return true;
      case OT_BOOL: lit = sqc::Literal::boolean(v._unVal.nInteger != 0); return true;
      case OT_INTEGER: lit = sqc::Literal::of_integer(v._unVal.nInteger); return true;
      case OT_FLOAT: lit = sqc::Literal::of_float(v._unVal.fFloat); return true;
      case OT_STRING:
        lit = sqc::Literal::of_string(std::string(v._unVal.pString->data, size_t(v._unVal.pString->len)));
        return true;
      default: return false;
    }
  }
  Value FromLiteral(const sqc::Literal& l) {
    switch (l.kind) {
      case sqc::Literal::Kind::Null: return Value();
      case sqc::Literal::Kind::Bool: return Value::Bool(l.integer != 0);
      case sqc::Literal::Kind::Integer: return Value(SQInteger(l.integer));
      case sqc::Literal::Kind::Float: return Value(SQFloat(l.number));
      case sqc::Literal::Kind::String: return vm_->ss->Str(l.string);
    }
    return Value();
  }
  SQVM* vm_;
};

SQRESULT compile_source(SQVM* v, const char* src, size_t len, const SQChar* sourcename, SQBool raiseerror) {
  return sq_api_guard(v, [&]() -> SQRESULT {
    ConstTableScope scope(v);
    sqc::CompileOptions options;
    options.debug_info = v->ss->debug_info;
    sqc::CompileResult r = sqc::compile(src, len, sourcename ? sourcename : "unnamedbuffer", scope, options);
    if (!r.ok()) {
      v->lasterror = v->ss->Str(r.error.message);
      if (raiseerror && v->ss->compiler_error_handler)
        v->ss->compiler_error_handler(v, r.error.message.c_str(), sourcename ? sourcename : "unnamedbuffer",
                                      r.error.line, r.error.column);
      return SQ_ERROR;
    }
    ProtoVerdict verdict = sq_verify_prototype(*r.prototype);
    if (!verdict.ok()) return sq_api_error(v, ("internal compiler error: " + verdict.reason()).c_str());
    if (!sq_api_room(v, 1)) return SQ_ERROR;
    Value proto = sq_build_proto(v->ss, *r.prototype);
    v->stack[v->top++] = Value::Ref(OT_CLOSURE, SQClosure::Make(v->ss, proto._unVal.pFunctionProto, 0));
    return SQ_OK;
  });
}

}  // namespace

// ---- lifetime --------------------------------------------------------------------------------

// The initial stack size is a hint: beyond the stack limit it is cut down to the limit.
static int32_t initial_stack_size(SQInteger requested) {
  return std::min<SQInteger>(requested, kApiStackLimit);
}

// Out of memory while opening gives NULL: there is no VM yet to hold an error.
HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  SQSharedState* ss = nullptr;
  SQVM* v = nullptr;
  try {
    ss = new SQSharedState();
    v = new SQVM(ss, initial_stack_size(initialstacksize));
    v->refs = 1;  // held by the host until sq_close
    v->is_main = true;
    ss->root_vm = v;
    v->roottable = sq_new_table(ss);
    sq_register_builtins(v);
    return v;
  } catch (...) {
    if (v)
      sq_close(v);
    else
      delete ss;
    return nullptr;
  }
}

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  SQVM* t = nullptr;
  SQRESULT r = sq_api_guard(friendvm, [&]() -> SQRESULT {
    if (!sq_api_room(friendvm, 1)) return SQ_ERROR;
    SQVM* made;
    try {
      made = new SQVM(friendvm->ss, initial_stack_size(initialstacksize));
    } catch (const SQRaise&) {
      throw SQOutOfMemory{};  // raised on the thread that was never made
    }
    Value thread = Value::Ref(OT_THREAD, made);
    t = thread._unVal.pThread;
    t->roottable = friendvm->roottable;
    t->errorhandler = friendvm->errorhandler;
    t->SetDebugHook(friendvm->debughook, friendvm->native_debughook);
    friendvm->stack[friendvm->top++] = thread;
    return SQ_OK;
  });
  if (SQ_FAILED(r)) {
    sq_api_push_failed(friendvm);
    return nullptr;
  }
  return t;
}

void sq_close(HSQUIRRELVM v) {
  SQSharedState* ss = v->ss;
  SQVM* root = ss->root_vm;
  root->Finalize();
  ss->registry.Null();
  ss->consts.Null();
  for (Value& d : ss->default_delegates) d.Null();
  sq_gc_destroy_all(ss, root);
  root->refs = 0;
  delete root;
  delete ss;
}

void sq_seterrorhandler(HSQUIRRELVM v) {
  if (v->top <= v->api_base) return;
  Value h = v->stack[v->top - 1];
  if (h._type == OT_CLOSURE || h._type == OT_NATIVECLOSURE || h._type == OT_NULL) v->errorhandler = h;
  v->Pop(1);
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->foreignptr; }

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
  v->ss->print_func = printfunc;
  v->ss->error_func = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->ss->print_func; }
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return v->ss->error_func; }

// ---- suspension ------------------------------------------------------------------------------

SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  if (v->is_main) return sq_api_error(v, "cannot suspend the main vm");
  if (v->frames.empty() || !v->frames.back().native || v->execute_nesting != 1)
    return sq_api_error(v, "cannot suspend through a native call or metamethod");
  v->suspend_requested = true;
  return SQ_ERROR;  // returned by the native; the VM sees the request first
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  if (v->state != SQ_VMSTATE_SUSPENDED) {
    if (resumedret) sq_pop(v, 1);
    return sq_api_error(v,
                        v->frames.empty() ? "cannot wakeup a idle thread" : "cannot wakeup a running thread");
  }
  Value resumed;
  if (resumedret && v->top > v->api_base) {
    resumed = v->stack[v->top - 1];
    v->Pop(1);
  }
  v->stack[v->suspend_target] = resumed;
  v->state = SQ_VMSTATE_RUNNING;
  v->pending_throw = throwerror != 0;
  Value ret;
  bool finished = false;
  int32_t saved_boundary = v->report_boundary;
  v->report_boundary = raiseerror ? v->suspended_entry : -1;
  auto leave_failed = [&] {
    v->report_boundary = saved_boundary;
    sq_api_drop_frames(v, size_t(v->suspended_entry));
    v->state = SQ_VMSTATE_IDLE;
  };
  SQRESULT r;
  try {
    r = sq_api_guard(v, [&]() -> SQRESULT {
      finished = v->Execute(ret, v->suspended_entry);
      return SQ_OK;
    });
  } catch (...) {
    leave_failed();  // a host's own exception, as in sq_call
    throw;
  }
  if (SQ_FAILED(r)) {
    leave_failed();
    return r;
  }
  v->report_boundary = saved_boundary;
  if (finished)
    v->state = SQ_VMSTATE_IDLE;
  else
    v->api_base = v->top;  // suspended again: the frames stay out of the host's reach
  return retval ? sq_api_push_or_error(v, ret) : SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) {
  if (v->state == SQ_VMSTATE_SUSPENDED) return SQ_VMSTATE_SUSPENDED;
  return v->frames.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}

SQInteger sq_getversion() { return SQUIRREL_VERSION_NUMBER; }

// ---- compiler --------------------------------------------------------------------------------

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror) {
  std::string src;
  SQRESULT r = sq_api_guard(v, [&]() -> SQRESULT {
    for (;;) {
      SQInteger c = read(p);
      if (c == SQUIRREL_EOB) return SQ_OK;
      if (src.size() >= size_t(kMaxContainerSize)) return sq_api_error(v, "out of memory");
      src.push_back(char(c));
    }
  });
  if (SQ_FAILED(r)) return r;
  return compile_source(v, src.data(), src.size(), sourcename, raiseerror);
}

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  if (!s || size < 0) return sq_api_error(v, "invalid source buffer");
  return compile_source(v, s, size_t(size), sourcename, raiseerror);
}

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->ss->debug_info = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->ss->notify_all_exceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->ss->compiler_error_handler = f; }

// ---- built-in library installation -------------------------------------------------------------

void sq_register_builtins(SQVM* v) {
  static const SQObjectType kTypes[] = {OT_INTEGER, OT_FLOAT,    OT_BOOL,    OT_STRING,
                                        OT_TABLE,   OT_ARRAY,    OT_CLOSURE, OT_GENERATOR,
                                        OT_CLASS,   OT_INSTANCE, OT_THREAD,  OT_WEAKREF};
  for (SQObjectType t : kTypes) {
    sqbuiltin_push_default_delegate(v, t);
    sq_install_runtime_delegate_methods(v, t);
    v->ss->DefaultDelegate(t) = v->stack[v->top - 1];
    if (t == OT_CLOSURE) v->ss->DefaultDelegate(OT_NATIVECLOSURE) = v->stack[v->top - 1];
    v->Pop(1);
  }
  v->Push(v->roottable);
  sqbuiltin_register_base(v);
  v->Pop(1);
}
