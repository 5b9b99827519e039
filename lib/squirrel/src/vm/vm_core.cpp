// SQVM basics: construction, stack management, errors, outers, GC hooks of threads/generators.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "printable_value.h"
#include "vm.h"

SQVM::SQVM(SQSharedState* s, int32_t initial_stack) : SQCollectable(OT_THREAD, s) {
  EnsureStack(initial_stack < 16 ? 16 : initial_stack);
  frames.reserve(16);
}

SQVM::~SQVM() {
  Finalize();
  for (int32_t i = 0; i < stack_cap; i++) stack[i].~Value();
  std::free(stack);
}

void SQVM::Traverse(const SQValueVisitor& visit) {
  for (int32_t i = 0; i < top; i++) visit(stack[i]);
  for (CallFrame& f : frames)
    if (!f.borrowed) visit(f.closure);
  visit(roottable);
  visit(errorhandler);
  visit(debughook);
  visit(lasterror);
  visit(reported_error);
}

void SQVM::Finalize() {
  CloseOuters(0);
  frames.clear();
  traps.clear();
  for (int32_t i = 0; i < stack_cap; i++) stack[i].Null();
  top = 0;
  api_base = 0;
  roottable.Null();
  errorhandler.Null();
  SetDebugHook(Value(), nullptr);
  lasterror.Null();
  reported_error.Null();
  state = SQ_VMSTATE_IDLE;
}

void SQVM::GrowStack(int64_t needed_top) {
  if (needed_top > kMaxStackSlots) RaiseMsg("stack overflow");
  // Code running on this stack may hold pointers into it (see native_nesting_limit).
  if (ss->release_hook_nesting >= 0 && !frames.empty())
    RaiseMsg("cannot grow the stack inside a release hook");
  int64_t cap = stack_cap ? stack_cap : 16;
  while (cap < needed_top) cap *= 2;
  if (cap > kMaxStackSlots) cap = kMaxStackSlots;
  // Values are trivially relocatable: move the bytes, then point open outers at the new slots.
  // Past the capacity lie kReleaseWindow null slots that nothing writes, for ReleaseFrameSlots
  // to read.
  int64_t room = cap + SQVM::kReleaseWindow;
  Value* grown = static_cast<Value*>(std::malloc(size_t(room) * sizeof(Value)));
  if (!grown) RaiseMsg("out of memory");
  if (stack_cap)
    std::memcpy(static_cast<void*>(grown), static_cast<void*>(stack), size_t(stack_cap) * sizeof(Value));
  for (int64_t i = stack_cap; i < room; i++) new (&grown[i]) Value();
  std::free(stack);
  stack = grown;
  stack_cap = int32_t(cap);
  for (SQOuter* o = open_outers; o; o = o->next_open) o->valptr = &stack[o->stack_index];
}

void SQVM::Pop(int32_t n) {
  while (n-- > 0 && top > 0) stack[--top].Null();
}

Value& SQVM::InvalidSlot() {
  // An invalid index from the host reads a scratch null rather than foreign memory.
  static thread_local Value invalid;
  invalid.Null();
  return invalid;
}

// ---- errors ----------------------------------------------------------------------------------

void SQVM::Raise(const Value& err) {
  lasterror = err;
  error_reported = false;
  throw SQRaise{};
}

void SQVM::RaiseMsg(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Raise(ss->Str(buf));
}

std::string sq_float_text(SQFloat f) {
  char buf[64];
  snprintf(buf, sizeof buf, "%g", double(f));
  return buf;
}

std::string sq_printable_value(const SQObject& o) {
  switch (o._type) {
    case OT_STRING: return std::string(o._unVal.pString->data, size_t(o._unVal.pString->len));
    case OT_INTEGER: return std::to_string(o._unVal.nInteger);
    case OT_FLOAT: {
      char buf[64];
      snprintf(buf, sizeof buf, "%.14g", double(o._unVal.fFloat));
      return buf;
    }
    default: return sq_type_name(o._type);
  }
}

void SQVM::RaiseIndexError(const SQObject& key) {
  std::string k = sq_printable_value(key);
  if (k.size() > 200) k.resize(200);
  RaiseMsg("the index '%s' does not exist", k.c_str());
}

// ---- outers ----------------------------------------------------------------------------------

SQOuter* SQVM::FindOuter(int32_t stack_index) {
  SQOuter** link = &open_outers;
  while (*link && (*link)->stack_index > stack_index) link = &(*link)->next_open;
  if (*link && (*link)->stack_index == stack_index) return *link;
  SQOuter* o = new SQOuter(ss);
  o->stack_index = stack_index;
  o->valptr = &stack[stack_index];
  o->next_open = *link;
  o->refs++;  // the open list holds one reference while the outer is open
  *link = o;
  return o;
}

// Unlinks the first outer of an open list and gives it its own copy of the variable.
static void close_first_outer(SQOuter*& list) {
  SQOuter* o = list;
  list = o->next_open;
  o->next_open = nullptr;
  o->closed = *o->valptr;
  o->valptr = &o->closed;
  if (--o->refs == 0) sqvm_release_object(o);
}

void SQVM::CloseOutersSlow(int32_t from_index) {
  while (open_outers && open_outers->stack_index >= from_index) close_first_outer(open_outers);
}

// ---- generators ------------------------------------------------------------------------------

void SQGenerator::Traverse(const SQValueVisitor& visit) {
  visit(closure);
  for (Value& v : saved) visit(v);
}

void SQGenerator::CloseSuspendedOuters() {
  while (open_outers) close_first_outer(open_outers);
}

void SQGenerator::Finalize() {
  CloseSuspendedOuters();
  saved.clear();
  closure.Null();
  this_weak.Null();
  state = Dead;
}
