// The interpreter loop, and the script frames' entry and exit next to it.
//
// Run holds the fast paths only: a handler does the common case of its instruction inline and
// hands everything else to one out-of-line function (vm_ops.cpp, vm_call.cpp; declared in vm.h)
// that takes stack indices. Bulky code in Run costs the fast paths registers, and a call that
// passes arguments on the machine stack makes GCC give Run a frame pointer, after which ip and
// R get spilled. Register pointer `R` and `cf` are reloaded (SYNC) after any operation that can
// run script code or grow the stack; see vm.h for the stack protocol.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "dispatch.h"
#include "vm.h"

using sqc::Opcode;

namespace {
struct NestingCounter {
  int& n;
  explicit NestingCounter(int& c) : n(c) { n++; }
  ~NestingCounter() { n--; }
};

inline bool int_pair(const Value& a, const Value& b) {
  return a._type == OT_INTEGER && b._type == OT_INTEGER;
}
// sq_raw_equal with two integers decided inline.
inline bool raw_equal(const SQObject& a, const SQObject& b) {
  if (a._type == OT_INTEGER && b._type == OT_INTEGER) [[likely]]
    return a._unVal.nInteger == b._unVal.nInteger;
  return sq_raw_equal(a, b);
}
inline bool float_pair(const Value& a, const Value& b) { return a._type == OT_FLOAT && b._type == OT_FLOAT; }
inline bool number_pair(const Value& a, const Value& b) {
  return (a._type & b._type & SQOBJECT_NUMERIC) != 0;
}

// Stores a number into a register: only the value it replaces may need a release.
inline void set_integer(Value& dst, SQInteger v) {
  if (sq_isrefcounted_type(dst._type)) [[unlikely]] {
    dst.SetInteger(v);
    return;
  }
  dst._type = OT_INTEGER;
  sq_store_payload(dst, uint32_t(v));
}
inline void set_float(Value& dst, SQFloat v) {
  if (sq_isrefcounted_type(dst._type)) [[unlikely]] {
    dst.SetFloat(v);
    return;
  }
  dst._type = OT_FLOAT;
  sq_store_payload(dst, sq_float_bits(v));
}

template <char op>
inline SQFloat float_arith(SQFloat a, SQFloat b) {
  if constexpr (op == '+')
    return a + b;
  else if constexpr (op == '-')
    return a - b;
  else if constexpr (op == '*')
    return a * b;
  else if constexpr (op == '/')
    return a / b;
  else
    return std::fmod(a, b);
}

// The arithmetic instructions' inline part: two integers (wrapping 32-bit; division by zero and
// INT_MIN / -1 are left to the generic path) or two numbers with a float among them (computed in
// float, as Arith does). False means "take the generic path".
template <char op>
[[gnu::always_inline]] inline bool arith_fast(Value& dst, const Value& x, const Value& y) {
  if (int_pair(x, y)) [[likely]] {
    uint32_t a = uint32_t(x._unVal.nInteger), b = uint32_t(y._unVal.nInteger);
    if constexpr (op == '+')
      set_integer(dst, SQInteger(a + b));
    else if constexpr (op == '-')
      set_integer(dst, SQInteger(a - b));
    else if constexpr (op == '*')
      set_integer(dst, SQInteger(a * b));
    else {
      SQInteger xi = x._unVal.nInteger, yi = y._unVal.nInteger;
      if (uint32_t(yi) + 1 <= 1) [[unlikely]]
        return false;  // 0 or -1
      set_integer(dst, op == '/' ? xi / yi : xi % yi);
    }
    return true;
  }
  // Two floats before the mixed pairs: each conversion test costs a branch.
  if (float_pair(x, y)) {
    set_float(dst, float_arith<op>(x._unVal.fFloat, y._unVal.fFloat));
    return true;
  }
  if (!number_pair(x, y)) return false;
  set_float(dst, float_arith<op>(sq_tofloat(x), sq_tofloat(y)));
  return true;
}

// The bitwise instructions on two integers (shift counts masked to 0..31; '>' is the arithmetic
// shift, 'u' the logical one); false for any other pair.
template <char op>
[[gnu::always_inline]] inline bool bitwise_fast(Value& dst, const Value& x, const Value& y) {
  if (!int_pair(x, y)) [[unlikely]]
    return false;
  uint32_t a = uint32_t(x._unVal.nInteger), b = uint32_t(y._unVal.nInteger);
  if constexpr (op == '&')
    set_integer(dst, SQInteger(a & b));
  else if constexpr (op == '|')
    set_integer(dst, SQInteger(a | b));
  else if constexpr (op == '^')
    set_integer(dst, SQInteger(a ^ b));
  else if constexpr (op == '<')
    set_integer(dst, SQInteger(a << (b & 31)));
  else if constexpr (op == '>')
    set_integer(dst, x._unVal.nInteger >> (b & 31));
  else
    set_integer(dst, SQInteger(a >> (b & 31)));
  return true;
}

// Member code (index << 1 | is_method) of string `key` in class `cls`, or -1 when it has none:
// from the site's member cache when that was made for this class and key, else from the member
// table, and then remembered, a missing member too (a new member gives the class a new serial).
// Only for classes with instances (locked ones, see SiteCache).
inline int32_t instance_member_code(SQClass* cls, const Value& key, SQFunctionProto::SiteCache& mc,
                                    int32_t& hint) {
  if (mc.stamp == cls->serial && mc.key == key._unVal.pRefCounted) return mc.code;
  SQTable::Node* n = cls->Members()->FindHinted(key, hint);
  mc.stamp = cls->serial;
  mc.key = key._unVal.pRefCounted;
  mc.code = n ? int32_t(n->val._unVal.nInteger) : -1;
  return mc.code;
}

// Relations of the comparison opcodes, in their list order.
enum Relation { kLess, kLessEqual, kGreater, kGreaterEqual };

// Whether three-way result c satisfies relation `rel`.
template <Relation rel>
inline bool relation_holds(SQInteger c) {
  if constexpr (rel == kLess)
    return c < 0;
  else if constexpr (rel == kLessEqual)
    return c <= 0;
  else if constexpr (rel == kGreater)
    return c > 0;
  else
    return c >= 0;
}
template <Relation rel>
inline bool integer_relation(SQInteger a, SQInteger b) {
  if constexpr (rel == kLess)
    return a < b;
  else if constexpr (rel == kLessEqual)
    return a <= b;
  else if constexpr (rel == kGreater)
    return a > b;
  else
    return a >= b;
}

static_assert(int(Opcode::LE) == int(Opcode::LT) + 1 && int(Opcode::GE) == int(Opcode::LT) + 3);
static_assert(int(Opcode::JLE) == int(Opcode::JLT) + 1 && int(Opcode::JGE) == int(Opcode::JLT) + 3);
static_assert(int(Opcode::JLEI) == int(Opcode::JLTI) + 1 && int(Opcode::JGEI) == int(Opcode::JLTI) + 3);
static_assert(int(Opcode::FORINCR_JLE) == int(Opcode::FORINCR_JLT) + 1 &&
              int(Opcode::FORINCR_JGT) == int(Opcode::FORINCR_JLT) + 2 &&
              int(Opcode::FORINCR_JGE) == int(Opcode::FORINCR_JLT) + 3);
// The relation of a comparison opcode, given the first opcode of its family.
inline bool relation_of(Opcode op, Opcode first, SQInteger c) {
  switch (Relation(int(op) - int(first))) {
    case kLess: return relation_holds<kLess>(c);
    case kLessEqual: return relation_holds<kLessEqual>(c);
    case kGreater: return relation_holds<kGreater>(c);
    default: return relation_holds<kGreaterEqual>(c);
  }
}

// The instruction at p, read so that the compiler cannot reuse values it loaded from it before.
// Slow paths decode their instruction through this: otherwise the fast paths would keep the
// opcode and the raw operand bytes alive in registers for them.
inline const sqc::Instruction& reread(const sqc::Instruction* p) {
#if defined(__GNUC__)
  asm("" : "+r"(p));
#endif
  return *p;
}

// p, passed through so that the compiler cannot relate the result to other values computed from p.
inline const sqc::Instruction* opaque(const sqc::Instruction* p) {
#if defined(__GNUC__)
  asm("" : "+r"(p));
#endif
  return p;
}

// Operand R[b] (half 0) or R[c] (half 1) of an instruction with operand offsets
// (function_proto.h): a 16-bit load and an add reach it.
inline const Value& offset_operand(const Value* R, const sqc::Instruction& i, int half) {
  uint16_t offset;
  std::memcpy(&offset, reinterpret_cast<const char*>(&i.x) + 2 * half, sizeof offset);
  return *reinterpret_cast<const Value*>(reinterpret_cast<const char*>(R) + offset);
}

// A relation between two integers or two floats, as Compare decides it; false for any other pair. An
// integer against a float takes Compare's way too: inlined into every comparison handler, that case
// made GCC allocate Run's registers worse for the common ones.
template <Relation rel>
[[gnu::always_inline]] inline bool compare_fast(const Value& x, const Value& y, bool& holds) {
  if (int_pair(x, y)) [[likely]] {
    holds = integer_relation<rel>(x._unVal.nInteger, y._unVal.nInteger);
    return true;
  }
  if (float_pair(x, y)) {
    holds = relation_holds<rel>(sq_float_compare(x._unVal.fFloat, y._unVal.fFloat));
    return true;
  }
  return false;
}

}  // namespace

bool SQVM::Execute(Value& ret, int32_t entry) {
  if (entry < 0) entry = int32_t(frames.size()) - 1;
  NestingCounter nesting(execute_nesting);
  try {
    for (;;) {
      try {
        return Run(entry, ret);
      } catch (const SQRaise&) {
      } catch (const SQOutOfMemory&) {
        SetOutOfMemoryError();
      } catch (const std::bad_alloc&) {  // containers, or a native's own allocation
        SetOutOfMemoryError();
      } catch (const std::length_error&) {
        SetOutOfMemoryError();
      }
      // An error left an instruction: find the innermost handler installed by this activation.
      if (!traps.empty() && traps.back().frame >= entry && traps.back().frame < int32_t(frames.size())) {
        Trap t = traps.back();
        traps.pop_back();
        if (ss->notify_all_exceptions && !error_reported) CallErrorHandler(lasterror);
        int32_t high = top;
        UnwindTo(size_t(t.frame) + 1);
        // The try block's locals lie at and above the catch register, which the handler and
        // later code reuse: closures that captured them keep their own copies.
        CloseOuters(t.target);
        CallFrame& f = frames.back();
        f.ip = t.handler;
        top = f.top;
        // A frame smaller than its caller leaves the caller's dead temporaries above its
        // top: they go now rather than when the caller returns (see vm.h on `top`).
        if (high > top) ReleaseSlots(top, high);
        stack[t.target] = lasterror;
        error_reported = false;
        continue;
      }
      HandleUncaught();
      UnwindTo(size_t(entry));
      throw SQRaise{};
    }
  } catch (...) {
    // Whatever leaves, a host's own exception passing through its native included, leaves
    // no frame or trap of this activation behind.
    UnwindTo(size_t(entry));
    throw;
  }
}

// Script frames enter and leave here. The loop makes the usual call and return itself
// (PushCallFrame, ReturnToCaller, inlined into CALL and RETURN); every other entry and exit goes
// through EnterScript and LeaveScript.
void SQVM::EnterScript(SQClosure* c, int32_t args_base, int32_t nargs, int32_t target, bool root) {
  if (frames.size() >= size_t(kMaxCallDepth)) RaiseMsg("stack overflow");
  SQFunctionProto* p = c->Proto();
  int32_t frame_top = args_base + int32_t(p->stack_size);
  EnsureStack(int64_t(frame_top) + 1);
  int32_t first_free = nargs;
  if (nargs != p->plain_nargs) first_free = BindArguments(c, args_base, nargs);
  // Slots at and above `top` hold no references (see vm.h), so only the part of the new frame
  // below the current top needs clearing.
  ClearSlots(args_base + first_free, std::min(std::max(frame_top, args_base + nargs), top));
  if (c->env._type == OT_WEAKREF) stack[args_base] = sq_weak_target(c->env);

  frames.emplace_back(c, p->code.data(), args_base, frame_top, target, top, api_base, root, false);
  if (frame_top > top) top = frame_top;
  if (HasDebugHook()) CallDebugHook('c', p->source_name, p->LineOf(0), p->name);
}

// The callee's registers above its arguments are not cleared: compiled code writes every register
// before reading it, and what the caller left there (its dead temporaries) is released when this
// frame is popped.
[[gnu::always_inline]] inline CallFrame* SQVM::PushCallFrame(SQClosure* c, int32_t args_base,
                                                             int32_t target) {
  if (frames.size() >= size_t(kMaxCallDepth)) RaiseMsg("stack overflow");
  int32_t frame_top = args_base + int32_t(c->stack_size);
  EnsureStack(int64_t(frame_top) + 1);
  if (c->env._type == OT_WEAKREF) stack[args_base] = sq_weak_target(c->env);
  CallFrame* f = &frames.emplace_back(c, c->code, args_base, frame_top, target, top, api_base, false, true);
  if (frame_top > top) top = frame_top;
  if (HasDebugHook()) {
    SQFunctionProto* p = c->Proto();
    CallDebugHook('c', p->source_name, p->LineOf(0), p->name);
    f = &frames.back();
  }
  return f;
}

// Argument counts other than the declared one: default values fill missing parameters, a vararg
// function gets the surplus as `vargv`. Returns the first register past the bound arguments.
int32_t SQVM::BindArguments(SQClosure* c, int32_t args_base, int32_t nargs) {
  SQFunctionProto* p = c->Proto();
  if (!p->TakesArgumentCount(nargs)) RaiseMsg("wrong number of parameters");
  int32_t nparams = int32_t(p->nparams);
  if (nargs < nparams) {
    int32_t ndef = int32_t(p->default_param_count);
    for (int32_t i = nargs; i < nparams; i++)
      stack[args_base + i] = c->defaults[size_t(i - (nparams - ndef))];
  }
  if (!p->varargs) return nparams;
  int32_t nvar = nargs > nparams ? nargs - nparams : 0;
  Value va = sq_new_array(ss, nvar);
  auto& vals = va._unVal.pArray->values;
  for (int32_t i = 0; i < nvar; i++) vals[size_t(i)] = std::move(stack[args_base + nparams + i]);
  stack[args_base + nparams] = std::move(va);
  return nparams + 1;
}

// The usual return of a script-to-script call: `fr`, the top frame, is neither a root nor a
// generator's (those are always roots), so a script frame lies below it, and the result goes to
// one of that frame's registers below `fr`. Returns the caller's frame, the new top one.
[[gnu::always_inline]] inline CallFrame* SQVM::ReturnToCaller(CallFrame* fr, int32_t result_index) {
  CloseOuters(fr->base);
  while (!traps.empty() && traps.back().frame >= int32_t(frames.size()) - 1) traps.pop_back();
  Value& dst = stack[fr->target];
  if (result_index >= 0)
    dst = std::move(stack[result_index]);
  else
    dst.Null();
  // Only references need to go (see vm.h). The frame's last register, the spare one no
  // instruction names, holds none: only the wakeup of a suspended tail call writes it, and the
  // RETURN that follows moved it out.
  ReleaseFrameSlots(fr->base, fr->top - 1);
  CallFrame* caller = fr - 1;
  frames.pop_back();
  top = caller->top;
  return caller;
}

bool SQVM::LeaveScript(int32_t result_index, Value& root_ret) {
  if (HasDebugHook()) {
    CallFrame& f = frames.back();
    SQFunctionProto* p = f.closure._unVal.pClosure->Proto();
    CallDebugHook('r', p->source_name, p->LineOf(uint32_t(f.ip - p->code.data())), p->name);
  }
  CallFrame& fr = frames.back();
  if (!fr.root && fr.target < fr.base) {
    ReturnToCaller(&fr, result_index);
    return false;
  }
  CloseOuters(fr.base);
  while (!traps.empty() && traps.back().frame >= int32_t(frames.size()) - 1) traps.pop_back();
  // The result leaves its register before the frame is cleared.
  Value keep;
  if (result_index >= 0) keep = std::move(stack[result_index]);
  // A frame wholly above the top it returns to (a native's callback) only drops its references:
  // stale numbers may stay there (see vm.h).
  if (fr.base >= fr.prev_top && fr.root)
    ReleaseSlots(fr.base, fr.top);
  else
    ClearSlots(fr.base, fr.top);
  bool root = fr.root;
  int32_t target = fr.target, prev_top = fr.prev_top, prev_api_base = fr.prev_api_base;
  if (fr.generator) {
    fr.generator->state = SQGenerator::Dead;
    fr.generator->saved.clear();
  }
  frames.pop_back();
  if (root) {
    top = prev_top;
    api_base = prev_api_base;
    root_ret = std::move(keep);
    return true;
  }
  top = frames.back().top;
  if (target >= 0) stack[target] = std::move(keep);
  return false;
}

bool SQVM::Run(int32_t entry, Value& ret) {
  CallFrame* cf;
  Value* R;
  SQClosure* closure;
  SQFunctionProto* proto;
  const Value* K;
  const sqc::Instruction* ip;
#define SYNC()            \
  do {                    \
    cf = &frames.back();  \
    R = stack + cf->base; \
  } while (0)
#define LOAD_CODE()                        \
  do {                                     \
    closure = cf->closure._unVal.pClosure; \
    proto = closure->Proto();              \
    K = closure->literals;                 \
    ip = cf->ip;                           \
  } while (0)
#define LOAD_FRAME() \
  do {               \
    SYNC();          \
    LOAD_CODE();     \
  } while (0)
  LOAD_FRAME();
  Value tmp;
  if (pending_throw) {
    pending_throw = false;
    error_reported = false;
    throw SQRaise{};
  }
// While a handler runs, `ip` points at its own instruction and `i` is that instruction in place
// (no copy, so the handler loads just the operands it uses and `i` needs no register of its own);
// the loop steps ip on. A frame's saved ip is the instruction to run next, so handlers that enter
// or leave a frame continue at run_frame without the step. The frame's ip is stored only by
// handlers that can call out, raise or leave the loop (SAVE_IP); the pure register and jump
// handlers skip the store. Jumps add sx to ip, and the step makes that pc + 1 + sx. The step
// starts from an opaque copy of ip: otherwise GCC computes ip + 1 once for SAVE_IP and the step,
// keeps it across the slow paths' calls in a register of its own, and every handler then pays a
// register copy on its way out.
#define VM_FETCH() const sqc::Instruction& i = *ip
#define SAVE_IP() (cf->ip = ip + 1)
// After a call or tail call made out of line: go on in this frame or the new top one, or leave
// Run. A braced block, not do-while: VM_NEXT is `continue` in the switch form.
#define VM_AFTER_FRAME_STEP(step_call)                              \
  {                                                                 \
    FrameStep step = step_call;                                     \
    if (step == FrameStep::kNext) {                                 \
      SYNC();                                                       \
      VM_NEXT;                                                      \
    }                                                               \
    if (step != FrameStep::kRun) return step == FrameStep::kReturn; \
    LOAD_FRAME();                                                   \
    goto run_frame;                                                 \
  }
  VM_DISPATCH_SETUP();
  for (;; ip = opaque(ip) + 1) {
  run_frame:
    VM_FETCH();
    VM_DISPATCH(i.op) {
      VM_CASE(MOVE) : R[i.a] = R[i.b];
      VM_NEXT;
      VM_CASE(LOAD_NULL) : for (int k = 0; k < i.b; k++) R[i.a + k].Null();
      VM_NEXT;
      VM_CASE(LOAD_BOOL) : R[i.a].SetBool(i.b != 0);
      VM_NEXT;
      VM_CASE(LOAD_INT) : R[i.a].SetInteger(i.sx());
      VM_NEXT;
      VM_CASE(LOAD_FLOAT) : R[i.a].SetFloat(i.float_value());
      VM_NEXT;
      VM_CASE(LOAD_LITERAL) : R[i.a] = K[i.sx()];
      VM_NEXT;
      VM_CASE(LOAD_ROOT) : R[i.a] = roottable;
      VM_NEXT;
      VM_CASE(LOAD_CONST) : SAVE_IP();
      {
        Value key = K[i.literal()];
        if (!Get(ss->consts, key, tmp, true)) RaiseIndexError(key);
        SYNC();
        R[i.a] = tmp;
        VM_NEXT;
      }
      VM_CASE(GET_BASE) : {
        Value owner = sq_weak_target(closure->owner);
        if (owner._type == OT_CLASS)
          R[i.a] = owner._unVal.pClass->base;
        else
          R[i.a].Null();
        VM_NEXT;
      }
      VM_CASE(GET_OUTER) : R[i.a] = *closure->Outers()[i.sx()]._unVal.pOuter->valptr;
      VM_NEXT;
      VM_CASE(SET_OUTER) : *closure->Outers()[i.sx()]._unVal.pOuter->valptr = R[i.a];
      VM_NEXT;
      VM_CASE(CLOSE) : CloseOuters(cf->base + i.a);
      VM_NEXT;
      VM_CASE(CLOSURE) : SAVE_IP();
      ClosureInstruction(cf->base, i);
      VM_NEXT;
      VM_CASE(GET) : SAVE_IP();
      {
        Value& obj = R[i.b];
        if (obj._type == OT_ARRAY && R[i.c]._type == OT_INTEGER) {
          auto& vals = obj._unVal.pArray->values;
          SQInteger idx = R[i.c]._unVal.nInteger;
          if (idx >= 0 && size_t(idx) < vals.size() && vals[size_t(idx)]._type != OT_WEAKREF) {
            R[i.a] = vals[size_t(idx)];
            VM_NEXT;
          }
        } else if (obj._type == OT_TABLE) {  // an own slot; delegates and _get take the long way
          SQTable::Node* n = obj._unVal.pTable->Find(R[i.c]);
          if (n && n->val._type != OT_WEAKREF) {
            R[i.a] = n->val;
            VM_NEXT;
          }
        }
        GetAt(cf->base + i.a, cf->base + i.b, R[i.c]);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(GET_K) : SAVE_IP();
      {
        Value& obj = R[i.b];
        const Value& key = K[i.literal()];
        if (obj._type == OT_TABLE) {
          SQTable::Node* n = key._type == OT_STRING
                                 ? obj._unVal.pTable->FindHinted(key, proto->cache[i.cache()])
                                 : obj._unVal.pTable->Find(key);
          if (n && n->val._type != OT_WEAKREF) {
            R[i.a] = n->val;
            VM_NEXT;
          }
        } else if (obj._type == OT_INSTANCE && key._type == OT_STRING) {
          SQInstance* inst = obj._unVal.pInstance;
          SQClass* cls = inst->Class();
          int32_t code =
              instance_member_code(cls, key, proto->site_cache[i.cache()], proto->cache[i.cache()]);
          if (code >= 0) {
            const Value& v = (code & 1) ? cls->methods[size_t(code >> 1)].val : inst->Fields()[code >> 1];
            if (v._type != OT_WEAKREF) {
              R[i.a] = v;
              VM_NEXT;
            }
          } else {
            GetPropertyAt(cf->base + i.a, cf->base + i.b, key, proto->cache[i.cache()]);
            SYNC();
            VM_NEXT;
          }
        }
        GetAt(cf->base + i.a, cf->base + i.b, key);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(SET) : SAVE_IP();
      {
        Value& obj = R[i.a];
        if (obj._type == OT_ARRAY && R[i.b]._type == OT_INTEGER) {
          auto& vals = obj._unVal.pArray->values;
          SQInteger idx = R[i.b]._unVal.nInteger;
          if (idx >= 0 && size_t(idx) < vals.size()) {
            vals[size_t(idx)] = R[i.c];
            VM_NEXT;
          }
        } else if (obj._type == OT_TABLE) {  // an existing own slot, as Set writes it first
          SQTable::Node* n = obj._unVal.pTable->Find(R[i.b]);
          if (n) {
            n->val = R[i.c];
            VM_NEXT;
          }
        }
        SetAt(cf->base + i.a, R[i.b], cf->base + i.c);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(SET_K) : SAVE_IP();
      {
        Value& obj = R[i.a];
        const Value& key = K[i.literal()];
        if (obj._type == OT_TABLE) {
          SQTable::Node* n = key._type == OT_STRING
                                 ? obj._unVal.pTable->FindHinted(key, proto->cache[i.cache()])
                                 : obj._unVal.pTable->Find(key);
          if (n) {
            n->val = R[i.b];
            VM_NEXT;
          }
        } else if (obj._type == OT_INSTANCE && key._type == OT_STRING) {
          SQInstance* inst = obj._unVal.pInstance;
          int32_t code =
              instance_member_code(inst->Class(), key, proto->site_cache[i.cache()], proto->cache[i.cache()]);
          if (code >= 0 && !(code & 1)) {
            inst->Fields()[code >> 1] = R[i.b];
            VM_NEXT;
          }
          if (code < 0) {
            SetPropertyAt(cf->base + i.a, key, cf->base + i.b, proto->cache[i.cache()]);
            SYNC();
            VM_NEXT;
          }
        }
        SetAt(cf->base + i.a, key, cf->base + i.b);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(NEWSLOT) : SAVE_IP();
      {
        Value o = R[i.a], key = R[i.b], val = R[i.c];
        NewSlot(o, key, val, false);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(NEWSLOT_K) : SAVE_IP();
      {
        Value o = R[i.a], val = R[i.b];
        NewSlot(o, K[i.literal()], val, false);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(DELETE) : SAVE_IP();
      {
        Value o = R[i.b], key = R[i.c];
        DeleteSlot(o, key, tmp);
        SYNC();
        R[i.a] = std::move(tmp);
        VM_NEXT;
      }
      VM_CASE(GET_NAME) : VM_CASE(PREPCALL_NAME) : SAVE_IP();
      {
        // The site's memory answers when `this` is the table the name was found in, its layout
        // unchanged since. In a method, `this` is an instance, and a member of its class is found
        // as GET_K finds `this.name` (the site keeps the class's serial, which no table stamp
        // equals); anything else, the root table included, takes the long way.
        const Value& key = K[i.literal()];
        SQFunctionProto::SiteCache& sc = proto->site_cache[i.cache()];
        const Value* found = nullptr;
        if (R[0]._type == OT_TABLE) {
          if (key._type == OT_STRING && sc.stamp == R[0]._unVal.pTable->stamp &&
              sc.key == key._unVal.pRefCounted)
            found = sc.slot;
        } else if (R[0]._type == OT_INSTANCE && key._type == OT_STRING) {
          SQInstance* inst = R[0]._unVal.pInstance;
          SQClass* cls = inst->Class();
          int32_t code = instance_member_code(cls, key, sc, proto->cache[i.cache()]);
          if (code >= 0)
            found = (code & 1) ? &cls->methods[size_t(code >> 1)].val : &inst->Fields()[code >> 1];
        }
        if (found && found->_type != OT_WEAKREF) {
          R[i.a] = *found;
        } else {
          LookUpName(cf->base, i, proto);
          SYNC();
        }
        // PREPCALL_NAME: a bare-name call passes the caller's `this` (a >= 1, see the verifier).
        if (reread(ip).op == Opcode::PREPCALL_NAME) R[i.a + 1] = R[0];
        VM_NEXT;
      }
      VM_CASE(SET_NAME) : SAVE_IP();
      {
        // A field of an instance `this`, as SET_K writes `this.name`.
        const Value& key = K[i.literal()];
        if (R[0]._type == OT_INSTANCE && key._type == OT_STRING) {
          SQInstance* inst = R[0]._unVal.pInstance;
          int32_t code =
              instance_member_code(inst->Class(), key, proto->site_cache[i.cache()], proto->cache[i.cache()]);
          if (code >= 0 && !(code & 1)) {
            inst->Fields()[code >> 1] = R[i.a];
            VM_NEXT;
          }
        }
        SetName(cf->base, key, cf->base + i.a);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(NEW_TABLE) : SAVE_IP();
      R[i.a] = sq_new_table(ss, std::clamp<SQInteger>(i.sx(), 0, sqc::kMaxSizeHint));
      VM_NEXT;
      VM_CASE(NEW_ARRAY) : SAVE_IP();
      {
        tmp = sq_new_array(ss, 0);
        if (i.sx() > 0 && i.sx() <= sqc::kMaxSizeHint) tmp._unVal.pArray->values.reserve(size_t(i.sx()));
        R[i.a] = std::move(tmp);
        VM_NEXT;
      }
      VM_CASE(APPEND) : SAVE_IP();
      {
        Value& arr = R[i.a];
        if (arr._type == OT_ARRAY) arr._unVal.pArray->values.push_back(R[i.b]);
        VM_NEXT;
      }
      VM_CASE(CLASS) : SAVE_IP();
      ClassInstruction(cf->base, i);
      SYNC();
      VM_NEXT;
      VM_CASE(NEWMEMBER) : SAVE_IP();
      NewMemberInstruction(cf->base, i);
      SYNC();
      VM_NEXT;
      VM_CASE(CONCAT) : SAVE_IP();
      ConcatInstruction(cf->base, i);
      SYNC();
      VM_NEXT;
      // The three-register arithmetic and bitwise instructions: the inline part, else `slow`.
#define VM_BINARY(name, fast, slow)                                                            \
  VM_CASE(name) : if (fast(R[i.a], offset_operand(R, i, 0), offset_operand(R, i, 1))) VM_NEXT; \
  goto slow;
      VM_BINARY(ADD, arith_fast<'+'>, arith_slow)
      VM_BINARY(SUB, arith_fast<'-'>, arith_slow)
      VM_BINARY(MUL, arith_fast<'*'>, arith_slow)
      VM_BINARY(DIV, arith_fast<'/'>, arith_slow)
      VM_BINARY(MOD, arith_fast<'%'>, arith_slow)
    arith_slow : {
      static const char kOps[] = {'+', '-', '*', '/', '%'};
      const sqc::Instruction& s = reread(ip);
      SAVE_IP();
      ArithAt(kOps[int(s.op) - int(Opcode::ADD)], cf->base + s.a, cf->base + s.b, cf->base + s.c);
      SYNC();
      VM_NEXT;
    }
      VM_CASE(ADDI) : if (R[i.b]._type == OT_INTEGER) [[likely]] {
        set_integer(R[i.a], SQInteger(uint32_t(R[i.b]._unVal.nInteger) + i.x));
        VM_NEXT;
      }
      goto arith_immediate_slow;
      VM_CASE(SUBI) : if (R[i.b]._type == OT_INTEGER) [[likely]] {
        set_integer(R[i.a], SQInteger(uint32_t(R[i.b]._unVal.nInteger) - i.x));
        VM_NEXT;
      }
      goto arith_immediate_slow;
    arith_immediate_slow : {
      const sqc::Instruction& s = reread(ip);
      SAVE_IP();
      Value a = R[s.b];
      Arith(s.op == Opcode::ADDI ? '+' : '-', a, Value(SQInteger(s.sx())), tmp);
      SYNC();
      R[s.a] = std::move(tmp);
      VM_NEXT;
    }
      VM_CASE(NEG) : SAVE_IP();
      {
        Value a = R[i.b];
        Negate(a, tmp);
        SYNC();
        R[i.a] = std::move(tmp);
        VM_NEXT;
      }
      VM_CASE(NOT) : R[i.a].SetBool(!sq_truthy(R[i.b]));
      VM_NEXT;
      VM_CASE(BNOT) : SAVE_IP();
      {
        if (R[i.b]._type != OT_INTEGER)
          RaiseMsg("attempt to perform a bitwise op on a %s", sq_type_name(R[i.b]._type));
        R[i.a].SetInteger(~R[i.b]._unVal.nInteger);
        VM_NEXT;
      }
      VM_BINARY(BAND, bitwise_fast<'&'>, bitwise_slow)
      VM_BINARY(BOR, bitwise_fast<'|'>, bitwise_slow)
      VM_BINARY(BXOR, bitwise_fast<'^'>, bitwise_slow)
      VM_BINARY(SHL, bitwise_fast<'<'>, bitwise_slow)
      VM_BINARY(SHR, bitwise_fast<'>'>, bitwise_slow)
      VM_BINARY(USHR, bitwise_fast<'u'>, bitwise_slow)
#undef VM_BINARY
    bitwise_slow : {
      // Only the error is left: Bitwise raises for anything but two integers.
      static const char kOps[] = {'&', '|', '^', '<', '>', 'u'};
      const sqc::Instruction& s = reread(ip);
      SAVE_IP();
      Value a = R[s.b], b = R[s.c];
      Bitwise(kOps[int(s.op) - int(Opcode::BAND)], a, b, tmp);
      R[s.a] = std::move(tmp);
      VM_NEXT;
    }
      VM_CASE(EQ) : R[i.a].SetBool(raw_equal(R[i.b], R[i.c]));
      VM_NEXT;
      VM_CASE(NE) : R[i.a].SetBool(!raw_equal(R[i.b], R[i.c]));
      VM_NEXT;
#define VM_COMPARE(name, rel)                                  \
  VM_CASE(name) : {                                            \
    bool holds;                                                \
    if (compare_fast<rel>(R[i.b], R[i.c], holds)) [[likely]] { \
      R[i.a].SetBool(holds);                                   \
      VM_NEXT;                                                 \
    }                                                          \
    goto compare_slow;                                         \
  }
      VM_COMPARE(LT, kLess)
      VM_COMPARE(LE, kLessEqual)
      VM_COMPARE(GT, kGreater)
      VM_COMPARE(GE, kGreaterEqual)
#undef VM_COMPARE
    compare_slow : {
      const sqc::Instruction& s = reread(ip);
      SAVE_IP();
      SQInteger c = CompareAt(cf->base + s.b, cf->base + s.c);
      SYNC();
      R[s.a].SetBool(relation_of(s.op, Opcode::LT, c));
      VM_NEXT;
    }
      VM_CASE(CMP3) : SAVE_IP();
      {
        // `<=>` of two integers (compare functions of sorts are made of it) stays inline.
        if (int_pair(R[i.b], R[i.c])) {
          SQInteger x = R[i.b]._unVal.nInteger, y = R[i.c]._unVal.nInteger;
          set_integer(R[i.a], SQInteger(x > y) - SQInteger(x < y));
          VM_NEXT;
        }
        Value a = R[i.b], b = R[i.c];
        SQInteger c = Compare(a, b);
        SYNC();
        R[i.a].SetInteger(c);
        VM_NEXT;
      }
      VM_CASE(IN) : SAVE_IP();
      {
        Value a = R[i.b], b = R[i.c];
        bool r = In(a, b);
        SYNC();
        R[i.a].SetBool(r);
        VM_NEXT;
      }
      VM_CASE(INSTANCEOF) : SAVE_IP();
      {
        Value a = R[i.b], b = R[i.c];
        R[i.a].SetBool(InstanceOf(a, b));
        VM_NEXT;
      }
      VM_CASE(TYPEOF) : SAVE_IP();
      {
        Value a = R[i.b];
        TypeOf(a, tmp);
        SYNC();
        R[i.a] = std::move(tmp);
        VM_NEXT;
      }
      VM_CASE(CLONE) : SAVE_IP();
      {
        Value a = R[i.b];
        Clone(a, tmp);
        SYNC();
        R[i.a] = std::move(tmp);
        VM_NEXT;
      }
      VM_CASE(RESUME) : SAVE_IP();
      {
        Value g = R[i.b];
        if (g._type != OT_GENERATOR)
          RaiseMsg("trying to resume a '%s',only genenerator can be resumed", sq_type_name(g._type));
        ResumeGenerator(g._unVal.pGenerator, tmp);
        SYNC();
        R[i.a] = std::move(tmp);
        VM_NEXT;
      }
      VM_CASE(JMP) : ip += i.sx();
      VM_NEXT;
      VM_CASE(JTRUE) : if (sq_truthy(R[i.a])) ip += i.sx();
      VM_NEXT;
      VM_CASE(JFALSE) : if (!sq_truthy(R[i.a])) ip += i.sx();
      VM_NEXT;
      VM_CASE(JEQ) : if (raw_equal(R[i.a], R[i.b]) == (i.c != 0)) ip += i.sx();
      VM_NEXT;
#define VM_COMPARE_JUMP(name, rel)                             \
  VM_CASE(name) : {                                            \
    bool holds;                                                \
    if (compare_fast<rel>(R[i.a], R[i.b], holds)) [[likely]] { \
      if (holds == (i.c != 0)) ip += i.sx();                   \
      VM_NEXT;                                                 \
    }                                                          \
    goto compare_jump_slow;                                    \
  }
      VM_COMPARE_JUMP(JLT, kLess)
      VM_COMPARE_JUMP(JLE, kLessEqual)
      VM_COMPARE_JUMP(JGT, kGreater)
      VM_COMPARE_JUMP(JGE, kGreaterEqual)
#undef VM_COMPARE_JUMP
    compare_jump_slow : {
      const sqc::Instruction& s = reread(ip);
      SAVE_IP();
      SQInteger c = CompareAt(cf->base + s.a, cf->base + s.b);
      SYNC();
      if (relation_of(s.op, Opcode::JLT, c) == (s.c != 0)) ip += s.sx();
      VM_NEXT;
    }
      VM_CASE(JEQI) : {
        SQObject k;
        k._type = OT_INTEGER;
        k._unVal.pUserPointer = nullptr;
        k._unVal.nInteger = static_cast<int8_t>(i.b);
        if (raw_equal(R[i.a], k) == (i.c != 0)) ip += i.sx();
        VM_NEXT;
      }
#define VM_COMPARE_JUMP_IMMEDIATE(name, rel)                                              \
  VM_CASE(name) : if (R[i.a]._type == OT_INTEGER) [[likely]] {                            \
    bool holds = integer_relation<rel>(R[i.a]._unVal.nInteger, static_cast<int8_t>(i.b)); \
    if (holds == (i.c != 0)) ip += i.sx();                                                \
    VM_NEXT;                                                                              \
  }                                                                                       \
  goto compare_jump_immediate_slow;
      VM_COMPARE_JUMP_IMMEDIATE(JLTI, kLess)
      VM_COMPARE_JUMP_IMMEDIATE(JLEI, kLessEqual)
      VM_COMPARE_JUMP_IMMEDIATE(JGTI, kGreater)
      VM_COMPARE_JUMP_IMMEDIATE(JGEI, kGreaterEqual)
#undef VM_COMPARE_JUMP_IMMEDIATE
    compare_jump_immediate_slow : {
      const sqc::Instruction& s = reread(ip);
      SAVE_IP();
      Value a = R[s.a];
      SQInteger c = Compare(a, Value(SQInteger(static_cast<int8_t>(s.b))));
      SYNC();
      if (relation_of(s.op, Opcode::JLTI, c) == (s.c != 0)) ip += s.sx();
      VM_NEXT;
    }
    // The loop step: counter and bound integers stay inline (the counter's payload word
    // is updated in place), anything else takes the generic add and compare.
#define VM_FORINCR(name, rel)                                                                                \
  VM_CASE(name) : if (int_pair(R[i.a], R[i.b])) [[likely]] {                                                 \
    SQInteger v = SQInteger(uint32_t(R[i.a]._unVal.nInteger) + uint32_t(int32_t(static_cast<int8_t>(i.c)))); \
    R[i.a]._unVal.nInteger = v;                                                                              \
    if (integer_relation<rel>(v, R[i.b]._unVal.nInteger)) ip += i.sx();                                      \
    VM_NEXT;                                                                                                 \
  }                                                                                                          \
  goto forincr_slow;
      VM_FORINCR(FORINCR_JLT, kLess)
      VM_FORINCR(FORINCR_JLE, kLessEqual)
      VM_FORINCR(FORINCR_JGT, kGreater)
      VM_FORINCR(FORINCR_JGE, kGreaterEqual)
#undef VM_FORINCR
    forincr_slow : {
      const sqc::Instruction& s = reread(ip);
      SAVE_IP();
      SQInteger c = ForStepAt(cf->base + s.a, cf->base + s.b, static_cast<int8_t>(s.c));
      SYNC();
      if (relation_of(s.op, Opcode::FORINCR_JLT, c)) ip += s.sx();
      VM_NEXT;
    }
      VM_CASE(FOREACH_PREP) : SAVE_IP();
      {
        // Key and value are locals from here on, but the first step (which may run script
        // that inspects them) has not written them yet: they may hold stale numbers.
        R[i.a + 1].Null();
        R[i.a + 2].Null();
        R[i.a + 3].Null();
        const Value& c = R[i.a];
        if (!(c._type &
              (_RT_TABLE | _RT_ARRAY | _RT_STRING | _RT_CLASS | _RT_INSTANCE | _RT_USERDATA | _RT_GENERATOR)))
          RaiseMsg("cannot iterate %s", sq_type_name(c._type));
        ip += i.sx();
        VM_NEXT;
      }
      VM_CASE(FOREACH_NEXT) : SAVE_IP();
      {
        // An array step runs no script: it reads the array in place and copies nothing it does
        // not store. R[a+1] is the next position, R[a+2] and R[a+3] receive key and value.
        if (R[i.a]._type == OT_ARRAY) {
          const Value& state = R[i.a + 1];
          SQInteger pos = state._type == OT_INTEGER ? state._unVal.nInteger : 0;
          auto& vals = R[i.a]._unVal.pArray->values;
          if (pos < 0 || size_t(pos) >= vals.size()) VM_NEXT;
          const Value& val = vals[size_t(pos)];
          if (val._type == OT_WEAKREF)
            R[i.a + 3] = sq_weak_target(val);
          else
            R[i.a + 3] = val;
          set_integer(R[i.a + 2], pos);
          set_integer(R[i.a + 1], pos + 1);
          ip += i.sx();
          VM_NEXT;
        }
        bool has = ForeachNext(cf->base + i.a);
        SYNC();
        if (has) ip += i.sx();
        VM_NEXT;
      }
      VM_CASE(PREPCALL) : VM_CASE(PREPCALL_K) : {
        // Fast paths: a table's own slot, an instance's method, a built-in type's method (from
        // its default delegate, where the full get finds a string key of anything but tables,
        // instances, classes and userdata). They store `this` before the callee because a may
        // equal b; the looked-up value lives in a table or class that the object (still
        // referenced from R[a + 1]) or the shared state keeps alive.
        const Value& self = R[i.b];
        const Value& k = reread(ip).op == Opcode::PREPCALL ? R[i.c] : K[i.literal()];
        const Value* found = nullptr;
        SQTable* holder = nullptr;
        if (self._type == OT_TABLE) {
          holder = self._unVal.pTable;
        } else if (self._type == OT_INSTANCE) {
          SQClass* cls = self._unVal.pInstance->Class();
          if (reread(ip).op == Opcode::PREPCALL_K && k._type == OT_STRING) {
            int32_t code =
                instance_member_code(cls, k, proto->site_cache[i.cache()], proto->cache[i.cache()]);
            if (code >= 0 && (code & 1)) found = &cls->methods[size_t(code >> 1)].val;
          } else {
            SQTable::Node* n = cls->Members()->Find(k);
            if (n && (n->val._unVal.nInteger & 1))
              found = &cls->methods[size_t(n->val._unVal.nInteger >> 1)].val;
          }
          // A weakref member reads as its target: the long way derefs it.
          if (found && found->_type == OT_WEAKREF) found = nullptr;
        } else if (!(self._type & (_RT_CLASS | _RT_USERDATA)) && k._type == OT_STRING) {
          const Value& delegate = ss->DefaultDelegate(self._type);
          if (delegate._type == OT_TABLE) holder = delegate._unVal.pTable;
        }
        if (holder) {
          // A constant name keeps its node index in the site's hint (checked before use).
          SQTable::Node* n = reread(ip).op == Opcode::PREPCALL_K && k._type == OT_STRING
                                 ? holder->FindHinted(k, proto->cache[i.cache()])
                                 : holder->Find(k);
          if (n && n->val._type != OT_WEAKREF) found = &n->val;
        }
        if (found) {
          R[i.a + 1] = self;
          R[i.a] = *found;
          VM_NEXT;
        }
        SAVE_IP();
        PrepCallAt(cf->base + i.a, cf->base + i.b, k);
        SYNC();
        VM_NEXT;
      }
      VM_CASE(CALL) : SAVE_IP();
      {
        if (R[i.b]._type == OT_CLOSURE) {
          SQClosure* c = R[i.b]._unVal.pClosure;
          if (int32_t(i.c) == c->plain_nargs) {
            // The new frame's closure, code and literals are at hand: no reload from it.
            int32_t args_base = cf->base + i.b + 1;
            cf = PushCallFrame(c, args_base, cf->base + i.a);
            R = stack + args_base;
            closure = c;
            proto = c->Proto();
            K = c->literals;
            ip = c->code;
            goto run_frame;
          }
        }
        if (R[i.b]._type == OT_NATIVECLOSURE) {
          if (CallFastNative(i, R)) VM_NEXT;
          if (R[i.b]._unVal.pNativeClosure->host_fast && CallHostFormInstruction(i)) {
            SYNC();
            VM_NEXT;
          }
          VM_AFTER_FRAME_STEP(CallNativeInstruction(i, entry, ret))
        }
        VM_AFTER_FRAME_STEP(CallInstruction(i, entry, ret))
      }
      VM_CASE(TAILCALL) : SAVE_IP();
      VM_AFTER_FRAME_STEP(TailCallInstruction(i, entry, ret))
      VM_CASE(RETURN) : {
        int32_t result = i.a == sqc::kNoRegister ? -1 : cf->base + i.a;
        // The usual return drops the frame and cannot fail: its ip is not needed again.
        if (!cf->root && cf->target < cf->base && !HasDebugHook()) {
          // Back to the calling script frame, the one below this in `frames`.
          cf = ReturnToCaller(cf, result);
          R = stack + cf->base;
          LOAD_CODE();
          goto run_frame;
        }
        SAVE_IP();
        if (cf->root && cf->base >= cf->prev_top && !cf->generator && !HasDebugHook()) {
          // A native's callback (see CallBack): its frame lies above the top it returns to, so it
          // only drops its references, and the result goes straight to the caller.
          CloseOuters(cf->base);
          while (!traps.empty() && traps.back().frame >= int32_t(frames.size()) - 1) traps.pop_back();
          if (result >= 0)
            ret = std::move(stack[result]);
          else
            ret.Null();
          ReleaseFrameSlots(cf->base, cf->top);
          top = cf->prev_top;
          api_base = cf->prev_api_base;
          frames.pop_back();
          return true;
        }
        if (LeaveScript(result, ret)) return true;
        LOAD_FRAME();
        goto run_frame;
      }
      VM_CASE(YIELD) : SAVE_IP();
      YieldInstruction(i, ret);
      return true;
      VM_CASE(PUSHTRAP) : SAVE_IP();
      traps.push_back({int32_t(frames.size()) - 1, ip + 1 + i.sx(), cf->base + i.a, cf->top});
      VM_NEXT;
      VM_CASE(POPTRAP) : for (int k = 0; k < i.sx() && !traps.empty(); k++) traps.pop_back();
      VM_NEXT;
      VM_CASE(THROW) : SAVE_IP();
      Raise(R[i.a]);
      VM_CASE(LINE) : SAVE_IP();
      if (HasDebugHook()) {
        CallDebugHook('l', proto->source_name, i.sx(), proto->name);
        SYNC();
      }
      VM_NEXT;
    VM_DEFAULT:
      RaiseMsg("invalid instruction");
    }
    VM_LOOP_END
  }
#undef SYNC
#undef LOAD_FRAME
#undef LOAD_CODE
#undef VM_FETCH
#undef SAVE_IP
#undef VM_AFTER_FRAME_STEP
}
