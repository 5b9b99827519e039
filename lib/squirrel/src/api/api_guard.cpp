// The failure paths of the C API (see api_internal.h for the protocol).
#include "api_internal.h"

SQRESULT sq_api_error(SQVM* v, const char* msg) noexcept {
  try {
    v->lasterror = v->ss->Str(msg);
  } catch (...) {
    v->lasterror.Null();
  }
  return SQ_ERROR;
}

bool sq_api_room(SQVM* v, int32_t n) noexcept {
  int64_t needed = int64_t(v->top) + n;
  if (needed > kApiStackLimit) {
    sq_api_error(v, "stack overflow");
    return false;
  }
  try {
    v->EnsureStack(needed + 1);
  } catch (const SQRaise&) {
    return false;
  } catch (...) {
    sq_api_error(v, "out of memory");
    return false;
  }
  return true;
}

bool sq_api_push_growing(SQVM* v, const SQObject& o) noexcept {
  Value keep(o);  // o may be a slot of the stack that is about to move
  if (!sq_api_room(v, 1)) return false;
  v->stack[v->top++] = std::move(keep);
  return true;
}

void sq_api_push_failed(SQVM* v, bool push_null) {
  if (sq_api_in_native(v)) v->Raise(Value(v->lasterror));
  if (!push_null) return;
  if (v->top >= v->stack_cap) {
    // Only a stack the VM itself filled lacks the spare slot; growing it must not hide the error.
    Value err = v->lasterror;
    try {
      v->EnsureStack(int64_t(v->top) + 1);
    } catch (...) {
      v->lasterror = err;
      return;
    }
  }
  v->stack[v->top++].Null();
}

void sq_api_drop_frames(SQVM* v, size_t nframes) {
  if (v->frames.size() <= nframes) return;
  while (!v->traps.empty() && v->traps.back().frame >= int32_t(nframes)) v->traps.pop_back();
  v->UnwindTo(nframes);
}
