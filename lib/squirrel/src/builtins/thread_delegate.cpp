// Default delegate of threads (coroutines). A thread's own stack holds its body function at index 1
// while it is idle; call() pushes `this` (the root table) and the arguments above it and runs it there.
#include "delegate_tables.h"
#include "native_support.h"
#include "stack_infos.h"

namespace sqbuiltin {
namespace {

HSQUIRRELVM thread_of_this(HSQUIRRELVM v) {
  HSQUIRRELVM thread = nullptr;
  sq_getthread(v, 1, &thread);
  return thread;
}

// After the thread ran (until it suspended or finished): moves its result to the caller, or rethrows
// its error on the caller. A thread that is idle again keeps only its body function.
SQInteger finish_thread_run(HSQUIRRELVM v, HSQUIRRELVM thread, SQRESULT run) {
  if (SQ_FAILED(run)) {
    sq_getlasterror(thread);
    sq_move(v, thread, -1);
    sq_settop(thread, 1);
    return sq_throwobject(v);
  }
  sq_move(v, thread, -1);
  sq_pop(thread, 1);
  if (sq_getvmstate(thread) == SQ_VMSTATE_IDLE) sq_settop(thread, 1);
  return 1;
}

// call(args...): starts the thread's body; returns the first suspended value or the result.
SQInteger thread_call(HSQUIRRELVM v) {
  HSQUIRRELVM thread = thread_of_this(v);
  switch (sq_getvmstate(thread)) {
    case SQ_VMSTATE_RUNNING: return sq_throwerror(v, "cannot call a running thread");
    case SQ_VMSTATE_SUSPENDED: return sq_throwerror(v, "cannot call a suspended thread");
    default: break;
  }
  const SQInteger top = sq_gettop(v);
  if (SQ_FAILED(sq_reservestack(thread, top + 2))) return SQ_ERROR;
  sq_settop(thread, 1);
  sq_pushroottable(thread);
  for (SQInteger i = 2; i <= top; ++i) sq_move(thread, v, i);
  return finish_thread_run(v, thread, sq_call(thread, top, SQTrue, SQTrue));
}

// wakeup([value]): resumes a suspended thread; `value` becomes the result of its suspend().
SQInteger thread_wakeup(HSQUIRRELVM v) {
  HSQUIRRELVM thread = thread_of_this(v);
  switch (sq_getvmstate(thread)) {
    case SQ_VMSTATE_IDLE: return sq_throwerror(v, "cannot wakeup a idle thread");
    case SQ_VMSTATE_RUNNING: return sq_throwerror(v, "cannot wakeup a running thread");
    default: break;
  }
  const bool has_value = sq_gettop(v) >= 2;
  if (has_value) sq_move(thread, v, 2);
  return finish_thread_run(v, thread,
                           sq_wakeupvm(thread, has_value ? SQTrue : SQFalse, SQTrue, SQTrue, SQFalse));
}

SQInteger thread_getstatus(HSQUIRRELVM v) {
  switch (sq_getvmstate(thread_of_this(v))) {
    case SQ_VMSTATE_RUNNING: sq_pushstring(v, "running", -1); break;
    case SQ_VMSTATE_SUSPENDED: sq_pushstring(v, "suspended", -1); break;
    default: sq_pushstring(v, "idle", -1); break;
  }
  return 1;
}

SQInteger thread_getstackinfos(HSQUIRRELVM v) {
  return push_stack_infos(v, thread_of_this(v), get_integer_argument(v, 2));
}

}  // namespace

const SQRegFunction thread_delegate[] = {
    {"call", thread_call, -1, "v"},          {"wakeup", thread_wakeup, -1, "v"},
    {"getstatus", thread_getstatus, 1, "v"}, {"getstackinfos", thread_getstackinfos, 2, "vn"},
    {"weakref", method_weakref, 1, nullptr}, {"tostring", method_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace sqbuiltin
