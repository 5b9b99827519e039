// Shared helpers of the C API implementation.
//
// Failure protocol: the runtime signals limits and script errors with C++ exceptions (SQRaise with
// `lasterror` already set, SQOutOfMemory, std::bad_alloc/length_error from containers). None of
// them may leave an entry point:
//   - functions returning SQRESULT return SQ_ERROR with the last error set;
//   - functions that cannot report failure (void pushes, pointer results) fail through
//     sq_api_push_failed: inside a native called by the VM the error is raised in the script,
//     which is what the native would have done with a result it rarely checks; for the host,
//     null takes the place of the value (the stack effect holds) and the last error says why.
// Pushes made for the API stop kApiStackReserve slots short of the VM's stack limit, so the null
// of a push that failed there still fits without growing the stack.
#pragma once

#include <new>
#include <stdexcept>

#include "../vm/vm.h"

inline constexpr int32_t kApiStackReserve = 16;
inline constexpr int32_t kApiStackLimit = int32_t(kMaxStackSlots) - kApiStackReserve;

// Never throws: interning the message may itself run out of memory, then the error is null.
SQRESULT sq_api_error(SQVM* v, const char* msg) noexcept;

template <typename F>
SQRESULT sq_api_guard(SQVM* v, F&& body) {
  try {
    return body();
  } catch (const SQRaise&) {
    return SQ_ERROR;
  } catch (const SQOutOfMemory&) {
    return sq_api_error(v, "out of memory");
  } catch (const std::bad_alloc&) {
    return sq_api_error(v, "out of memory");
  } catch (const std::length_error&) {
    return sq_api_error(v, "out of memory");
  }
}

// Makes room for n more API pushes (growing the stack); false with the last error set otherwise.
[[nodiscard]] bool sq_api_room(SQVM* v, int32_t n) noexcept;

[[gnu::cold]] bool sq_api_push_growing(SQVM* v, const SQObject& o) noexcept;

// Pushes o unless the stack is at the API limit or cannot grow (false, last error set). One slot
// above the top is kept allocated, so a failed push always finds room for its null.
[[nodiscard]] inline bool sq_api_push(SQVM* v, const SQObject& o) noexcept {
  if (v->top + 1 < v->stack_cap && v->top < kApiStackLimit) [[likely]] {
    v->stack[v->top++] = o;
    return true;
  }
  return sq_api_push_growing(v, o);
}

inline SQRESULT sq_api_push_or_error(SQVM* v, const SQObject& o) noexcept {
  return sq_api_push(v, o) ? SQ_OK : SQ_ERROR;
}

// The native of the VM's top frame is running: an error raised now ends in the VM's native call.
// Not so in a release hook run while that native runs (the error would leave a destructor): only
// a native the hook itself called counts.
inline bool sq_api_in_native(const SQVM* v) {
  return !v->frames.empty() && v->frames.back().native && v->ss->native_nesting > v->ss->release_hook_nesting;
}

// A function without an error result failed (last error set): raises it inside a native,
// otherwise pushes null when `push_null` (see the failure protocol above).
[[gnu::cold]] void sq_api_push_failed(SQVM* v, bool push_null = true);

// Pushes the value `make()` returns, failing as sq_api_push_failed describes.
template <typename Make>
void sq_api_push_made(SQVM* v, Make&& make) {
  SQRESULT r = sq_api_guard(v, [&]() -> SQRESULT { return sq_api_push_or_error(v, make()); });
  if (SQ_FAILED(r)) sq_api_push_failed(v);
}

// Pushes o, failing as sq_api_push_failed describes.
inline void sq_api_push_value(SQVM* v, const SQObject& o) {
  if (!sq_api_push(v, o)) [[unlikely]]
    sq_api_push_failed(v);
}

// Drops the frames above nframes that a failed call left behind. The interpreter unwinds what
// it ran; this covers failures on the way in (a generator that could not be resumed). Any other
// exception than the runtime's (a host's own, thrown by its native) passes the call entry points
// on purpose, for the host to catch, after the VM was brought back to its state before the call.
void sq_api_drop_frames(SQVM* v, size_t nframes);

// Applies a value-producing VM operation to the value at idx and pushes its result.
template <typename Op>
SQRESULT sq_api_push_result(SQVM* v, SQInteger idx, Op op) {
  Value self = v->StackAt(idx);
  return sq_api_guard(v, [&]() -> SQRESULT {
    Value out;
    op(self, out);
    return sq_api_push_or_error(v, out);
  });
}

// Type check helper: the value at idx must be of type t.
inline bool sq_api_expect(SQVM* v, SQInteger idx, SQObjectType t, Value& out) {
  if (!v->ValidIndex(idx)) {
    sq_api_error(v, "invalid stack index");
    return false;
  }
  out = v->StackAt(idx);
  if (out._type != t) {
    char buf[128];
    snprintf(buf, sizeof buf, "wrong argument type, expected '%s' got '%s'", sq_type_name(t),
             sq_type_name(out._type));
    sq_api_error(v, buf);
    return false;
  }
  return true;
}

void sq_register_builtins(SQVM* v);  // api_vm.cpp
// Adds the delegate methods that need runtime internals (closure.getinfos, generator.getstatus)
// to the delegate table on top of the stack (api_runtime_delegates.cpp).
void sq_install_runtime_delegate_methods(SQVM* v, SQObjectType t);
