// The virtual machine: shared state, threads (SQVM), call frames and the operations that the
// interpreter and the C API share (get/set with delegation and metamethods, arithmetic,
// comparison, calls, errors).
//
// Stack protocol: a VM owns one growable array of values. A call frame covers [base, base +
// frame size); register R[i] is stack[base + i] and R[0] is `this`. Script calls place the
// callee's frame over the caller's call window (see compiler/opcodes.h), natives get the
// arguments at [base, top) and push above them. The array may move when it grows: code that can
// run script or grow the stack must not keep raw pointers into it (the interpreter reloads its
// register pointer after such operations; open outers are rebased by the VM).
// Slots at and above `top` hold no references: numbers and nulls only, possibly stale (leaving
// frames release what they held), so a new frame may reuse them without clearing; compiled code
// writes every register before it reads it. One exception: the registers of calling frames above
// the call window of the frame or native they called (their dead temporaries) may lie above the top
// with whatever they held; the return of the frame that owns them releases them. So every write above
// the top assigns (releasing the old value); none constructs over a slot.
//
// Errors: a raised error stores its value in `lasterror` and throws SQRaise (a C++ exception that
// never crosses a host callback: natives are called inside a try, and every API entry point
// catches it and returns SQ_ERROR). Allocation failures (SQOutOfMemory, std::bad_alloc and
// std::length_error, from the runtime, containers or natives) become the script error "out of
// memory" where the interpreter catches errors. Any other exception (a host's own, thrown by its
// native) is not the script's to catch: it passes through, each Execute unwinding its frames.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "../compiler/opcodes.h"
#include "function_proto.h"
#include "objects.h"

struct SQRaise {};
struct SQOutOfMemory {};

// Limits that keep hostile scripts from taking the host down.
// Scripts recurse 100,000 calls deep and more; the limit only has to stop runaway recursion.
inline constexpr int kMaxCallDepth = 1000000;          // script frames per VM
inline constexpr int kMaxNativeNesting = 200;          // nested native/metamethod re-entries
inline constexpr int64_t kMaxStackSlots = 1 << 24;     // values per VM stack
inline constexpr int64_t kMaxContainerSize = 1 << 26;  // bytes of one string or userdata
inline constexpr int64_t kMaxArraySize = 1 << 24;      // elements of one array (256 MB of values)
// Free slots a native finds above its arguments and free variables without growing the stack.
inline constexpr int32_t kNativeStackRoom = 20;

struct SQSharedState {
  std::vector<SQString*> strings;  // intern table buckets
  size_t string_count = 0;
  SQCollectable* gc_chain = nullptr;  // all collectables
  Value registry, consts;
  Value metamethod_names[MT_LAST];
  // The metamethod a key names (an interned string among metamethod_names), or -1.
  int MetaMethodNamed(const SQObject& key) const {
    if (key._type != OT_STRING) return -1;
    for (int i = 0; i < MT_LAST; i++)
      if (key._unVal.pString == metamethod_names[i]._unVal.pString) return i;
    return -1;
  }
  Value constructor_name;
  Value out_of_memory;          // the error's text, made up front: there may be no memory to make it then
  Value default_delegates[32];  // indexed by log2 of the raw type bit
  Value type_names[32];         // sq_type_name of each type as a string, indexed as default_delegates
  bool debug_info = false;
  bool notify_all_exceptions = false;
  SQCOMPILERERROR compiler_error_handler = nullptr;
  SQPRINTFUNCTION print_func = nullptr;
  SQPRINTFUNCTION error_func = nullptr;
  std::vector<char> scratch;
  static constexpr size_t kStringPoolClasses = 16;
  static constexpr uint32_t kStringPoolDepth = 1024;
  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* string_pool[kStringPoolClasses] = {};
  uint32_t string_pool_size[kStringPoolClasses] = {};
  // Memory of instances with fewer than kInstancePoolClasses fields, one free list per field count:
  // value classes' operators make and drop an instance per operation. At most kInstancePoolDepth
  // blocks a list; sanitizer builds bypass it, as they do the strings' pool.
  static constexpr uint32_t kInstancePoolClasses = 8;
  static constexpr uint32_t kInstancePoolDepth = 256;
  FreeBlock* instance_pool[kInstancePoolClasses] = {};
  uint32_t instance_pool_size[kInstancePoolClasses] = {};
  struct SQVM* root_vm = nullptr;
  std::unordered_map<SQRefCounted*, uint32_t> host_refs;  // sq_addref counts per object
  // Nested native/metamethod re-entries across all VMs of this state (threads call each other
  // on the same C++ stack).
  int native_nesting = 0;
  // native_nesting when the innermost running release hook started, -1 when none runs. A hook
  // runs in a destructor, which no exception may leave: an API failure may raise in a native
  // only when that native was entered after the hook began (see sq_api_in_native).
  int release_hook_nesting = -1;
  // Re-entries stop at this nesting. A release hook may run in the middle of any instruction,
  // whose frame and register pointers script run by the hook could move: while one runs, the
  // limit is the current nesting, so no script or native runs, and busy stacks do not grow.
  int native_nesting_limit = kMaxNativeNesting;
  // The last stamp handed out (SQClass::serial, SQTable::stamp): one counter, so a stamp names
  // one class or one layout of one table for the life of the state.
  uint64_t last_stamp = 0;

  SQSharedState();
  ~SQSharedState();
  SQString* Intern(const char* s, size_t len);
  Value Str(const char* s, size_t len);
  Value Str(const std::string& s) { return Str(s.data(), s.size()); }
  Value Str(const char* s);
  void UnlinkString(SQString* s);
  SQString* FindInterned(SQHash h, const char* s, size_t len) const;
  SQString* LinkString(SQString* s, SQHash h);
  void RecycleStringMemory(void* block, size_t len);  // the memory of a string of len bytes
  // Memory of strings. Short strings come from per-size free lists: string building makes and
  // drops one short string after another, and a list pop is far cheaper than the allocator.
  // Class k holds blocks for payloads of up to 16 * (k + 1) bytes; each list keeps at most
  // kStringPoolDepth blocks, so the pool stays small. Sanitizer builds bypass it, so stale
  // pointers into freed strings still get caught.
  void* AllocateString(size_t len);
  void FreeString(SQString* s);  // destroys s and recycles its memory
  // The memory of an instance with `fields` fields (`size` bytes), and its return.
  void* AllocateInstance(size_t size, uint32_t fields);
  void RecycleInstance(void* block, uint32_t fields);
  // Building a string in place: a block for len bytes (fill data[0 .. len-1]), then interned;
  // InternBlock returns an equal existing string instead when there is one (freeing the block).
  SQString* NewStringBlock(size_t len);
  SQString* InternBlock(SQString* block);
  static int TypeSlot(SQObjectType t) {
    unsigned raw = _RAW_TYPE(unsigned(t));
    return (raw ? __builtin_ctz(raw) : 0) & 31;
  }
  Value& DefaultDelegate(SQObjectType t) { return default_delegates[TypeSlot(t)]; }
  // What `typeof` and type() answer for a value of type t (without _typeof), made once.
  const Value& TypeName(SQObjectType t) const { return type_names[TypeSlot(t)]; }
};

struct CallFrame {
  CallFrame() = default;
  // A script frame (the fields the interpreter sets on every call, written once).
  CallFrame(SQClosure* c, const sqc::Instruction* start, int32_t b, int32_t t, int32_t tgt, int32_t ptop,
            int32_t papi, bool is_root, bool borrow)
      : ip(start),
        base(b),
        top(t),
        target(tgt),
        prev_top(ptop),
        prev_api_base(papi),
        root(is_root),
        borrowed(borrow) {
    closure._type = OT_CLOSURE;
    closure._unVal.pClosure = c;
    if (!borrow) c->refs++;
  }
  // A native's frame over [b, t), holding a reference to the native closure c.
  CallFrame(const SQObject& c, int32_t b, int32_t t, int32_t ptop, int32_t papi)
      : base(b), top(t), prev_top(ptop), prev_api_base(papi), native(true), borrowed(false) {
    closure = c;
    sqobj_addref(c);
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
  CallFrame(CallFrame&& o) noexcept { *this = std::move(o); }
  CallFrame& operator=(CallFrame&& o) noexcept {
    if (this != &o) {
      if (!borrowed) sqobj_release(closure);
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof *this);
      o.borrowed = true;  // the reference, if any, moved here
    }
    return *this;
  }
  ~CallFrame() {
    if (!borrowed) sqobj_release(closure);
  }
  void SetClosure(const SQObject& c) {
    SQObject old = closure;
    bool owned = !borrowed;
    closure = c;
    sqobj_addref(c);
    borrowed = false;
    if (owned) sqobj_release(old);
  }

  // SQClosure or SQNativeClosure. The frame holds one reference to it unless `borrowed`: a
  // script call made by the interpreter leaves the closure in the caller's callee register,
  // just below the frame, which nothing can overwrite while the frame lives (a tail call
  // replaces the frame by one that owns its closure).
  SQObject closure = sqobj_null();
  const sqc::Instruction* ip = nullptr;
  int32_t base = 0;      // stack index of R[0]
  int32_t top = 0;       // end of this frame's registers
  int32_t target = -1;   // absolute stack index for the result, -1 = none
  int32_t prev_top = 0;  // the VM's top before this call (restored by root frames)
  int32_t prev_api_base = 0;
  struct SQGenerator* generator = nullptr;
  bool root = false;  // returning from it leaves the Execute that entered it
  bool native = false;
  bool borrowed = true;  // no reference to `closure` is held (see above)
};

struct Trap {
  int32_t frame;  // index in the call stack
  const sqc::Instruction* handler;
  int32_t target;  // absolute stack index for the thrown value
  int32_t top;
};

struct SQGenerator : SQCollectable {
  enum State { Suspended, Running, Dead } state = Suspended;
  Value closure;
  std::vector<Value> saved;  // the frame's registers while suspended
  const sqc::Instruction* ip = nullptr;
  std::vector<Trap> traps;  // relative: frame unused, target relative to base
  Value this_weak;          // weak `this` while suspended
  // Outers of the frame's locals while suspended: still open, pointing into `saved` (index
  // relative to the frame), so closures and the generator keep sharing the variables.
  // Ascending by index; the list holds one reference each.
  SQOuter* open_outers = nullptr;
  SQGenerator(SQSharedState* s, const Value& c) : SQCollectable(OT_GENERATOR, s), closure(c) {}
  ~SQGenerator() override { CloseSuspendedOuters(); }
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override;
  void CloseSuspendedOuters();
};

struct SQVM : SQCollectable {
  Value* stack = nullptr;
  int32_t stack_cap = 0;
  int32_t top = 0;       // first free slot
  int32_t api_base = 0;  // base of the frame the host/native API works in
  std::vector<CallFrame> frames;
  std::vector<Trap> traps;
  SQOuter* open_outers = nullptr;
  Value roottable;
  Value errorhandler;
  Value debughook;  // set both hooks through SetDebugHook
  SQDEBUGHOOK native_debughook = nullptr;
  bool debug_hooked = false;  // either hook is set: one flag for the call paths to test
  Value lasterror;
  SQUserPointer foreignptr = nullptr;
  int state = SQ_VMSTATE_IDLE;
  int execute_nesting = 0;    // Execute() activations on this VM
  bool in_debughook = false;  // set through SetInDebugHook
  bool hook_active = false;   // debug_hooked && !in_debughook, in one flag for every call and return
  bool suspend_requested = false;
  int32_t suspend_target = -1;  // where the wakeup value goes
  bool is_main = false;
  bool error_reported = false;  // the error handler already saw the current error
  Value reported_error;         // ... which was this value
  bool pending_throw = false;   // sq_wakeupvm(throwerror): raise lasterror on resume
  // Frame index from which uncaught errors go to the error handler (set by API calls made with
  // raiseerror), -1 when errors are not reported. Checked where the error is raised, so the
  // handler still sees the stack that raised it.
  int32_t report_boundary = -1;

  SQVM(SQSharedState* s, int32_t initial_stack);
  ~SQVM() override;
  void Traverse(const SQValueVisitor& visit) override;
  void Finalize() override;

  // -- stack ------------------------------------------------------------------------------
  void EnsureStack(int64_t needed_top) {
    if (needed_top > stack_cap) GrowStack(needed_top);
  }
  void GrowStack(int64_t needed_top);
  void Push(const SQObject& o) {
    if (top < stack_cap) [[likely]] {
      stack[top++] = o;
      return;
    }
    Value keep(o);  // o may be a slot of the stack that is about to move
    GrowStack(int64_t(top) + 1);
    stack[top++] = std::move(keep);
  }
  void Pop(int32_t n);
  // Nulls stack[from, to), releasing what the slots held. Only references take a branch:
  // whether a slot is already null follows no pattern the branch predictor could learn.
  void ClearSlots(int32_t from, int32_t to) {
    for (Value *v = stack + from, *end = stack + to; v < end; v++) {
      if (sq_isrefcounted_type(v->_type)) {
        v->Null();
      } else {
        v->_type = OT_NULL;
        v->_unVal.pUserPointer = nullptr;
      }
    }
  }
  // Drops the references in stack[from, to); numbers stay behind.
  void ReleaseSlots(int32_t from, int32_t to) {
    for (Value *v = stack + from, *end = stack + to; v < end; v++)
      if (sq_isrefcounted_type(v->_type)) v->Null();
  }
  // ReleaseSlots for the registers of a returning frame, which start at `from`. R[0], `this`, is
  // nearly always a reference; the others rarely are by then, as the frames of the calls this one
  // made released theirs (arguments included). R[1 .. kReleaseWindow] are tested together whether
  // or not the frame reaches that far, so no branch depends on the frame's size below that: the
  // slots past its end lie within the stack's spare room (GrowStack) and either hold no references
  // or are the caller's, which at worst sends the frame to the slot-by-slot path.
  static constexpr int32_t kReleaseWindow = 8;
  void ReleaseFrameSlots(int32_t from, int32_t to) {
    Value* v = stack + from;
    if (sq_isrefcounted_type(v->_type)) v->Null();
    uint32_t types = 0;
    for (int k = 1; k <= kReleaseWindow; k++) types |= uint32_t(v[k]._type);
    for (Value *w = v + kReleaseWindow + 1, *end = stack + to; w < end; w++) types |= uint32_t(w->_type);
    if (types & SQOBJECT_REF_COUNTED) [[unlikely]]
      ReleaseSlots(from + 1, to);
  }
  // API index (1-based from api_base, negative from top); an invalid one reads a scratch null.
  Value& StackAt(SQInteger idx) {
    int32_t a = AbsIndex(idx);
    if (idx == 0 || a < 0 || a >= top) [[unlikely]]
      return InvalidSlot();
    return stack[a];
  }
  [[gnu::cold]] static Value& InvalidSlot();
  int32_t AbsIndex(SQInteger idx) const { return idx < 0 ? top + idx : api_base + idx - 1; }
  bool ValidIndex(SQInteger idx) const {
    if (idx == 0) return false;
    int32_t a = AbsIndex(idx);
    return a >= api_base && a < top;
  }

  // -- errors -----------------------------------------------------------------------------
  [[noreturn]] void Raise(const Value& err);
  [[noreturn]] void RaiseMsg(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  [[noreturn]] void RaiseIndexError(const SQObject& key);
  // The last error becomes "out of memory", not yet reported (the interpreter's catch of the
  // runtime's and the containers' allocation failures).
  void SetOutOfMemoryError() {
    lasterror = ss->out_of_memory;
    error_reported = false;
  }

  // -- object operations (may run script; never keep stack pointers across them) ----------
  bool Get(const Value self, const Value key, Value& out, bool raw = false);  // false = not found
  void GetOrRaise(const Value self, const Value key, Value& out);
  bool Set(const Value self, const Value key, const Value val, bool raw = false);  // false = not found
  void SetOrRaise(const Value self, const Value key, const Value val);
  bool CallSetMetamethod(const Value& self, const Value& key, const Value& val);
  void NewSlot(const Value self, const Value key, const Value val, bool bstatic, bool raw = false);
  void DeleteSlot(const Value self, const Value key, Value& out, bool raw = false);
  bool GetDelegated(const Value& self, const Value& key, Value& out);  // own+delegates, no _get
  bool MetaMethod(const SQObject& self, SQMetaMethod mm, Value& closure);
  void Arith(int op, const Value a, const Value b, Value& out);  // op: '+','-','*','/','%'
  void Bitwise(int op, const Value a, const Value b, Value& out);
  // String + string / number joined and interned (each operand a string or a number).
  Value Concat(const SQObject& a, const SQObject& b);
  void Negate(const Value a, Value& out);
  SQInteger Compare(const Value a, const Value b);  // three-way, may raise
  bool Equal(const SQObject& a, const SQObject& b) const { return sq_raw_equal(a, b); }
  void ToString(const Value o, Value& out);
  void TypeOf(const Value o, Value& out);
  void Clone(const Value o, Value& out);
  bool InstanceOf(const Value inst, const Value cls);
  bool In(const Value key, const Value container);
  Value CreateInstance(SQClass* c);
  void NewMember(const Value cls, const Value key, const Value val, const Value attrs, bool bstatic,
                 bool raw);
  // rawset on a class: sets or adds a member; on a class with instances only functions are taken.
  void RawSetMember(const Value cls, const Value key, const Value val);
  Value NewClass(const Value base, const Value attrs);

  // -- calls ------------------------------------------------------------------------------
  // Calls `callee` with the `nargs` values at stack[args_base ...] (args_base holds `this`).
  // Returns false when the callee suspended the VM.
  bool Call(const Value callee, int32_t args_base, int32_t nargs, Value& ret);
  // Calls a metamethod/closure with explicit arguments (pushed on the stack by this helper).
  void CallWith(const Value callee, const Value* args, int nargs, Value& ret);
  // A native's call of a script callback (sort's compare function, map's function ...): CallWith,
  // but an error raised in the callback is not reported to the error handler there. It leaves the
  // native, and is reported (or caught) where the native was called, as with sq_call(raiseerror =
  // false). The arguments are given by address (`this` first), so a native's loop copies each value
  // once.
  void CallBack(const Value& callee, const SQObject* const* args, int nargs, Value& ret);
  // call()/pcall()/acall()/pacall(): the nargs values at the top of the stack (`this` first) are the
  // arguments of the function just below them. A plain script function runs straight above the top,
  // its errors going to the error handler when `report` says so, as with sq_call(raiseerror); for any
  // other callee nothing happens and the result is false, for the caller to take the API's way.
  bool CallPlainAtTop(int32_t nargs, bool report, Value& ret);
  bool CallNative(SQNativeClosure* nc, int32_t args_base, int32_t nargs, Value& ret);
  // CallNative's body, inlined into the interpreter's call of a native (vm_call.cpp only).
  // `caller_top`: the top to restore afterwards (the caller's top is not stored before the call).
  bool EnterNative(SQNativeClosure* nc, int32_t args_base, int32_t nargs, int32_t caller_top, Value& ret);
  int32_t suspended_entry = 0;  // root frame index of a suspended execution

  // -- the interpreter loop (vm_execute.cpp) and its out-of-line paths ---------------------
  // Runs frames from the top one until the root frame returns (true) or the VM suspends (false).
  // Uncaught errors go to the error handler according to report_boundary.
  bool Execute(Value& ret, int32_t entry = -1);
  bool Run(int32_t entry, Value& ret);  // the interpreter loop
  // Run does the common case of an instruction itself and hands the rest to one of the
  // functions below (vm_ops.cpp, vm_call.cpp), each called after Run saved the frame's ip. They
  // take absolute stack indices (`base` is the top frame's), never pointers into the stack:
  // they may run script, which may move it.
  [[gnu::noinline]] void ArithAt(int op, int32_t dst, int32_t x, int32_t y);  // stack[dst] = x op y
  [[gnu::noinline]] SQInteger CompareAt(int32_t x, int32_t y);                // three-way
  // The loop step: stack[counter] += step (a negative step subtracts -step, for the error
  // texts); returns the three-way comparison of the new counter with stack[bound].
  [[gnu::noinline]] SQInteger ForStepAt(int32_t counter, int32_t bound, int step);
  // stack[dst] = stack[obj][key] (full get), else the index error. PrepCallAt also puts the
  // object in stack[dst + 1], the call's `this`.
  [[gnu::noinline]] void GetAt(int32_t dst, int32_t obj, const Value& key);
  [[gnu::noinline]] void PrepCallAt(int32_t dst, int32_t obj, const Value& key);
  [[gnu::noinline]] void SetAt(int32_t obj, const Value& key, int32_t val);  // else the index error
  // GetAt and SetAt for an instance at stack[obj] whose class has no member `key`: when the class's
  // _get / _set is a property lookup (sq_setpropertylookup) and the accessor under `key` a native, the
  // accessor runs straight above the top, as the lookup would call it. `hint`: the site's.
  [[gnu::noinline]] void GetPropertyAt(int32_t dst, int32_t obj, const Value& key, int32_t& hint);
  [[gnu::noinline]] void SetPropertyAt(int32_t obj, const Value& key, int32_t val, int32_t& hint);
  bool CallAccessor(SQNativeClosure* nc, int32_t obj, int32_t val, Value& out);
  // GET_NAME and PREPCALL_NAME's lookup when the site's memory does not answer; SET_NAME.
  [[gnu::noinline]] void LookUpName(int32_t base, const sqc::Instruction& i, const SQFunctionProto* proto);
  [[gnu::noinline]] void SetName(int32_t base, const Value& key, int32_t val);
  // Whole instructions of the frame at `base`. Class building runs once per class: cold.
  [[gnu::noinline]] void ClosureInstruction(int32_t base, const sqc::Instruction& i);
  [[gnu::noinline, gnu::cold]] void ClassInstruction(int32_t base, const sqc::Instruction& i);
  [[gnu::noinline, gnu::cold]] void NewMemberInstruction(int32_t base, const sqc::Instruction& i);
  [[gnu::noinline]] void ConcatInstruction(int32_t base, const sqc::Instruction& i);
  // One foreach step over a container other than an array at stack[a]: stack[a+1] is the
  // iterator state, stack[a+2] and stack[a+3] receive key and value. False at the end.
  [[gnu::noinline]] bool ForeachNext(int32_t a);
  // What the loop does after a call or tail call it did not make itself.
  enum class FrameStep : uint8_t {
    kNext,     // go on with the next instruction of the same frame
    kRun,      // run the top frame (a new one, or the caller) from its saved ip
    kReturn,   // the activation's root frame returned: its result is in ret
    kSuspend,  // the VM suspended: ret holds the value handed to whoever resumed it
  };
  // CALL when the loop does not make the call itself, TAILCALL, and YIELD (after which Run
  // returns true with the yielded value in ret). `entry` is Run's.
  [[gnu::noinline]] FrameStep CallInstruction(const sqc::Instruction& i, int32_t entry, Value& ret);
  [[gnu::noinline]] FrameStep CallNativeInstruction(const sqc::Instruction& i, int32_t entry, Value& ret);
  // The call of a built-in's frameless form from the interpreter, R being the frame's registers: true
  // when it answered. Its arguments are released as a native frame's exit would, once the result holds
  // what it refers to. (A host's method form runs out of line, in CallHostFormInstruction.)
  [[gnu::always_inline]] bool CallFastNative(const sqc::Instruction& i, Value* R) {
    SQNativeClosure* nc = R[i.b]._unVal.pNativeClosure;
    Value* args = R + i.b + 1;
    if (!nc->fast || !nc->FastArgumentsFit(args, i.c)) return false;
    Value result;
    if (!nc->fast(this, nc, args, i.c, result)) return false;
    for (Value *v = args, *end = args + i.c; v < end; v++)
      if (sq_isrefcounted_type(v->_type)) v->Null();
    R[i.a] = std::move(result);
    return true;
  }
  // The interpreter's call of a host's method form (which may call back into the VM): true when it
  // answered, its result stored and its arguments released.
  [[gnu::noinline]] bool CallHostFormInstruction(const sqc::Instruction& i);
  [[gnu::noinline, gnu::cold]] FrameStep SuspendAfterCall(int32_t target, int32_t entry, Value& result,
                                                          Value& ret);
  [[gnu::noinline]] FrameStep TailCallInstruction(const sqc::Instruction& i, int32_t entry, Value& ret);
  [[gnu::noinline]] void YieldInstruction(const sqc::Instruction& i, Value& ret);

  // -- script frames (vm_execute.cpp, next to the loop) --------------------------------------
  // Binds arguments and pushes the frame of a script closure whose `this` is at args_base.
  [[gnu::noinline]] void EnterScript(SQClosure* c, int32_t args_base, int32_t nargs, int32_t target,
                                     bool root);
  // Argument counts other than the declared one (defaults, vargv); returns the first free register.
  int32_t BindArguments(SQClosure* c, int32_t args_base, int32_t nargs);
  // Pops the top script frame, storing the value at stack[result_index] (null when it is -1) at
  // the frame's target, or in root_ret when it was a root frame (then returns true).
  [[gnu::noinline]] bool LeaveScript(int32_t result_index, Value& root_ret);
  // The loop's own call and return, inlined into CALL and RETURN: a script-to-script call when
  // nargs == the callee's plain_nargs, returning the new frame; the return from such a frame,
  // returning the caller's.
  CallFrame* PushCallFrame(SQClosure* c, int32_t args_base, int32_t target);
  CallFrame* ReturnToCaller(CallFrame* fr, int32_t result_index);
  Value MakeGenerator(SQClosure* c, int32_t args_base, int32_t nargs);
  bool HasDebugHook() const { return hook_active; }
  void SetDebugHook(const Value& script_hook, SQDEBUGHOOK native_hook) {
    debughook = script_hook;
    native_debughook = native_hook;
    debug_hooked = native_hook || script_hook._type != OT_NULL;
    SetInDebugHook(in_debughook);
  }
  void SetInDebugHook(bool in) {
    in_debughook = in;
    hook_active = debug_hooked && !in_debughook;
  }
  void UnwindTo(size_t nframes);  // drops frames above nframes (error path)
  void HandleUncaught();          // calls the error handler when no handler below the boundary will catch
  void ResumeGenerator(SQGenerator* g, Value& ret);  // runs it until it yields or returns
  void CallErrorHandler(const Value& err);
  void CallDebugHook(int type, const SQObject& source, int line, const SQObject& funcname);

  // -- outers -----------------------------------------------------------------------------
  SQOuter* FindOuter(int32_t stack_index);
  void CloseOuters(int32_t from_index) {
    if (open_outers && open_outers->stack_index >= from_index) CloseOutersSlow(from_index);
  }
  void CloseOutersSlow(int32_t from_index);
};

// Runtime helpers shared by the API and builtins-facing code.
Value sq_new_table(SQSharedState* ss, SQInteger cap = 0);
Value sq_new_array(SQSharedState* ss, SQInteger size);
Value sq_weakref_of(const SQObject& o);
Value sq_weak_target(const SQObject& weak);  // the live target or null
// Values read out of containers: a weakref slot reads as its target.
inline Value sq_deref_slot(const SQObject& o) {
  if (o._type == OT_WEAKREF) return sq_weak_target(o);
  return Value(o);
}
std::string sq_float_text(SQFloat f);
