// Shared helpers of the C API implementation: every entry point converts runtime errors
// (SQRaise, SQOutOfMemory) into SQ_ERROR with the last error set, so no C++ exception reaches
// the host.
#pragma once

#include "../vm/vm.h"

inline SQRESULT sq_api_error(SQVM *v, const char *msg) {
    v->lasterror = v->ss->Str(msg);
    return SQ_ERROR;
}

template <typename F>
SQRESULT sq_api_guard(SQVM *v, F &&body) {
    try {
        return body();
    } catch (const SQRaise &) {
        return SQ_ERROR;
    } catch (const SQOutOfMemory &) {
        return sq_api_error(v, "out of memory");
    } catch (const std::bad_alloc &) {
        return sq_api_error(v, "out of memory");
    }
}

// Applies a value-producing VM operation to the value at idx and pushes its result.
template <typename Op>
SQRESULT sq_api_push_result(SQVM *v, SQInteger idx, Op op) {
    Value self = v->StackAt(idx);
    return sq_api_guard(v, [&]() -> SQRESULT {
        Value out;
        op(self, out);
        v->Push(out);
        return SQ_OK;
    });
}

// Type check helper: the value at idx must be of type t.
inline bool sq_api_expect(SQVM *v, SQInteger idx, SQObjectType t, Value &out) {
    if (!v->ValidIndex(idx)) {
        sq_api_error(v, "invalid stack index");
        return false;
    }
    out = v->StackAt(idx);
    if (out._type != t) {
        char buf[128];
        snprintf(buf, sizeof buf, "wrong argument type, expected '%s' got '%s'", sq_type_name(t), sq_type_name(out._type));
        sq_api_error(v, buf);
        return false;
    }
    return true;
}

void sq_register_builtins(SQVM *v);  // api_vm.cpp
// Adds the delegate methods that need runtime internals (closure.getinfos, generator.getstatus)
// to the delegate table on top of the stack (api_runtime_delegates.cpp).
void sq_install_runtime_delegate_methods(SQVM *v, SQObjectType t);
