// Runtime form of a compiled function: the compiler's prototype with every literal turned into a
// value (strings interned) and names kept as strings for debug info. Immutable once built; shared
// by all closures of the same function. Holds no references that can form a cycle.
#pragma once

#include <cstring>
#include <vector>

#include "../compiler/compiled_function.h"
#include "objects.h"

struct SQFunctionProto : SQRefCounted {
  struct Outer {
    sqc::OuterDescriptor::Source source;
    uint32_t index;
    Value name;
  };
  struct Local {
    Value name;
    uint32_t reg, start_pc, end_pc;
  };
  // The compiled instructions, with the operand offsets that sq_build_proto always writes into
  // the three-register arithmetic and bitwise ones (see "Operand offsets" in compiler/opcodes.h).
  std::vector<sqc::Instruction> code;
  std::vector<Value> literals;
  std::vector<Value> functions;  // OT_FUNCPROTO
  std::vector<Value> parameter_names;
  uint32_t nparams = 0;  // including `this`
  uint32_t default_param_count = 0;
  bool varargs = false;
  std::vector<Outer> outers;
  std::vector<Local> locals;
  std::vector<sqc::LineInfo> lines;
  uint32_t stack_size = 0;
  bool is_generator = false;
  // nparams when a call with exactly that many arguments just enters a frame (no defaults to
  // fill, no vargv, not a generator), else -1 (no argument count matches).
  int32_t plain_nargs = -1;
  uint32_t inline_cache_slots = 0;
  // Per-site hints for keyed table lookups: the node index where the key was last found. A hint
  // is only a guess, checked against the node's key before use, so it never changes a result.
  mutable std::vector<int32_t> cache;
  // Per-site memory of a lookup by string key, valid while the stamp it was made under holds.
  // Instance member sites (GET_K, SET_K, PREPCALL_K) keep the class's serial and the member's
  // code (index << 1 | is_method), or -1 for a name that is no member; they are filled only from
  // instances, whose class is locked, so its existing members never change kind or index (and a
  // member added since gave the class a new serial). Name sites (GET_NAME, PREPCALL_NAME)
  // keep the stamp of the `this` table and the node value where the key was found.
  struct SiteCache {
    uint64_t stamp = 0;         // 0: empty (stamps start at 1)
    const void* key = nullptr;  // an interned string
    union {
      int32_t code;
      const Value* slot;
    };
    SiteCache() : slot(nullptr) {}
  };
  mutable std::vector<SiteCache> site_cache;
  Value name;         // string or null
  Value source_name;  // string

  SQFunctionProto() : SQRefCounted(OT_FUNCPROTO) {}
  int32_t LineOf(uint32_t pc) const;
  // Whether a call may pass nargs arguments (`this` included): one for every parameter without a
  // default, and no more than there are parameters unless the function takes varargs.
  bool TakesArgumentCount(int32_t nargs) const {
    return nargs >= int32_t(nparams - default_param_count) && (varargs || nargs <= int32_t(nparams));
  }
};

// The instructions that carry operand offsets in x, and the rewrite (compiler/opcodes.h).
inline bool sq_has_operand_offsets(sqc::Opcode op) {
  return (op >= sqc::Opcode::ADD && op <= sqc::Opcode::MOD) ||
         (op >= sqc::Opcode::BAND && op <= sqc::Opcode::USHR);
}
inline void sq_set_operand_offsets(sqc::Instruction& in) {
  static_assert(sqc::kMaxRegisters * sizeof(Value) <= 0xFFFF);
  uint16_t offsets[2] = {uint16_t(in.b * sizeof(Value)), uint16_t(in.c * sizeof(Value))};
  std::memcpy(&in.x, offsets, sizeof in.x);
}

// Builds the runtime prototype tree (interning strings in `ss`). Returns it with one reference.
Value sq_build_proto(SQSharedState* ss, const sqc::FunctionPrototype& p);
