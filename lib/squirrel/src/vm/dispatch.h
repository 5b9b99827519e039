// Opcode dispatch of the interpreter loop (vm_execute.cpp). The loop is written as one plain
// switch over the opcode:
//     for (;; ip++) { VM_FETCH(); VM_DISPATCH(i.op) { VM_CASE(MOVE): ...; VM_NEXT; ... VM_DEFAULT: ... } }
// where the loop defines VM_FETCH() to name the current instruction `i`.
// Defining SQ_COMPUTED_GOTO (GCC and Clang) turns the switch into a jump through a table of label
// addresses. VM_NEXT then leaves the handler with an ordinary goto, so the destructors of the
// handler's locals run (a computed goto would skip them), and dispatches from the loop's one
// indirect jump. It measured no faster than the switch with GCC 12 at -O3, so it stays opt-in.
#pragma once

#include "../compiler/opcodes.h"

#ifdef SQ_COMPUTED_GOTO
#define VM_LABEL_ADDRESS(name) &&vm_op_##name,
#define VM_DISPATCH(op)                                                                  \
    static void *const kJumpTable[] = {SQC_OPCODE_LIST(VM_LABEL_ADDRESS)};               \
    if (static_cast<unsigned>(op) >= unsigned(sqc::kOpcodeCount)) goto vm_op_invalid;    \
    goto *kJumpTable[static_cast<unsigned>(op)];
#define VM_CASE(name) vm_op_##name
#define VM_DEFAULT vm_op_invalid
#define VM_NEXT goto vm_next_instruction
#define VM_LOOP_END vm_next_instruction:;
#else
#define VM_DISPATCH(op) switch (op)
#define VM_CASE(name) case sqc::Opcode::name
#define VM_DEFAULT default
#define VM_NEXT continue
#define VM_LOOP_END
#endif
