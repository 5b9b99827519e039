// Opcode dispatch of the interpreter loop (vm_execute.cpp). The loop is written as one plain
// switch over the opcode:
//     VM_DISPATCH_SETUP();
//     for (;; ip++) { VM_FETCH(); VM_DISPATCH(i.op) { VM_CASE(MOVE): ...; VM_NEXT; ... VM_DEFAULT: ... } }
// where the loop defines VM_FETCH() to name the current instruction `i`.
// With GCC and Clang the switch becomes a jump through a table of label addresses (define
// SQ_SWITCH_DISPATCH to keep the switch). VM_NEXT leaves the handler with an ordinary goto, so the
// destructors of the handler's locals run (a computed goto would skip them); the compiler then
// copies the small fetch-and-jump block into each handler, so every handler has its own indirect
// jump, which the branch predictor tells apart far better than the switch's single one.
#pragma once

#include "../compiler/opcodes.h"

#if defined(__GNUC__) && !defined(SQ_SWITCH_DISPATCH)
// The table has an entry for every byte value, so dispatch needs no range check: the entries
// past the last opcode lead to the invalid-instruction handler.
struct VmJumpTable {
  void* to[256];
};
inline VmJumpTable vm_make_jump_table(void* const* labels, int count, void* invalid) {
  VmJumpTable t;
  for (int k = 0; k < 256; k++) t.to[k] = k < count ? labels[k] : invalid;
  return t;
}
#define VM_LABEL_ADDRESS(name) &&vm_op_##name,
#define VM_DISPATCH_SETUP()                                             \
  static void* const kOpLabels[] = {SQC_OPCODE_LIST(VM_LABEL_ADDRESS)}; \
  static const VmJumpTable kJumpTable = vm_make_jump_table(kOpLabels, sqc::kOpcodeCount, &&vm_op_invalid)
#define VM_DISPATCH(op) goto* kJumpTable.to[static_cast<uint8_t>(op)];
#define VM_CASE(name) vm_op_##name
#define VM_DEFAULT vm_op_invalid
#define VM_NEXT goto vm_next_instruction
#define VM_LOOP_END \
  vm_next_instruction:;
#else
#define VM_DISPATCH_SETUP()
#define VM_DISPATCH(op) switch (op)
#define VM_CASE(name) case sqc::Opcode::name
#define VM_DEFAULT default
#define VM_NEXT continue
#define VM_LOOP_END
#endif
