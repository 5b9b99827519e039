#pragma once

// Code-generation state of one function being compiled: its prototype under construction,
// register allocation, scopes, locals, outers, literals, loops and jump patching.
//
// Registers: locals occupy a contiguous prefix of the frame (R[0] = this, then parameters, vargv,
// then locals in declaration order, hidden loop state included); temporaries are allocated above
// them like a stack. A temporary is released only when it is the top one; anything left over is
// released when the statement ends (free_reg returns to the number of active locals).
// Number and string constants used inside loops get constant registers: finish() places them after
// the parameters (and vargv), loads them at entry and moves every later register up.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiled_function.h"
#include "compiler.h"
#include "lexer.h"

namespace sqc {

// Where an expression's value is, or how to reach it, before it is placed in a register.
struct Expr {
  enum class Kind : uint8_t {
    Constant,     // `literal`; nothing emitted yet
    Local,        // a named local in `reg`
    Temp,         // a value in temporary register `reg`
    Relocatable,  // instruction `pc` produces the value; its `a` field is not fixed yet
    Outer,        // outer variable `index`
    Index,        // R[obj][R[key]]
    IndexK,       // R[obj][L[index]]
    Name,         // dynamic lookup of L[index] through this/root
    BaseClass,    // the `base` keyword
  };
  Kind kind = Kind::Constant;
  Literal literal;
  uint32_t reg = 0;
  uint32_t pc = 0;
  uint32_t index = 0;
  uint32_t obj = 0;
  uint32_t key = 0;
  bool through_base = false;   // IndexK/Index read from `base`: calls pass the caller's `this`
  bool parenthesized = false;  // written `(e)`: a value, no longer a slot to delete or name a class by

  static Expr constant(Literal l) {
    Expr e;
    e.literal = std::move(l);
    return e;
  }
  static Expr in_register(Kind k, uint32_t r) {
    Expr e;
    e.kind = k;
    e.reg = r;
    return e;
  }
  static Expr relocatable(uint32_t pc) {
    Expr e;
    e.kind = Kind::Relocatable;
    e.pc = pc;
    return e;
  }
};

struct LocalVariable {
  std::string name;  // names starting with '@' are hidden compiler state
  uint32_t reg = 0;
  uint32_t start_pc = 0;
  bool captured = false;
};

// A loop or switch that break (and, for loops, continue) can leave.
struct BreakTarget {
  bool is_loop = false;
  size_t local_count = 0;  // active locals when the construct began
  int trap_depth = 0;      // handlers installed when it began
  std::vector<uint32_t> break_jumps;
  std::vector<uint32_t> continue_jumps;
};

class FunctionState {
 public:
  FunctionState(FunctionState* parent, Lexer& lexer, std::string source_name);

  FunctionState* parent() const { return parent_; }
  FunctionPrototype& proto() { return *proto_; }
  std::unique_ptr<FunctionPrototype> finish();

  // --- emission
  uint32_t emit(Opcode op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t x = 0);
  uint32_t pc() const { return static_cast<uint32_t>(proto_->code.size()); }
  Instruction& at(uint32_t pc) { return proto_->code[pc]; }
  uint32_t emit_jump(Opcode op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
  void patch_jump(uint32_t jump_pc, uint32_t target);
  void patch_to_here(uint32_t jump_pc);
  void patch_to_here(const std::vector<uint32_t>& jumps);
  // Marks the current position as a jump target (peephole merges must not cross it).
  uint32_t label();
  bool can_merge_after(uint32_t pc) const { return last_label_ <= pc; }
  void remove_last_instruction();
  // Cuts the instructions from `from` to the end (with their line info) for re-emission later.
  struct CodeBlock {
    std::vector<Instruction> code;
    std::vector<int32_t> lines;
  };
  CodeBlock cut_code(uint32_t from);
  void paste_code(const CodeBlock& block);

  // --- literals and cache slots
  uint32_t literal_index(const Literal& literal);
  uint32_t string_literal(std::string_view s) { return literal_index(Literal::of_string(std::string(s))); }
  uint32_t new_cache_slot();
  // R[obj][L[literal]] as an access: IndexK, or Index with the key in a register when the literal
  // index does not fit the 16-bit packed operand.
  Expr member(uint32_t obj, uint32_t literal);
  // R[obj][L[literal]] <- R[value], with the same fallback.
  void emit_newslot_k(uint32_t obj, uint32_t value, uint32_t literal);
  // A dynamic name lookup of L[literal] (the name operand has no wide form).
  Expr name(uint32_t literal);

  // --- registers
  static constexpr size_t kMaxHoisted = 16;  // constant registers at most (see below)
  uint32_t alloc_reg();
  void free_reg(uint32_t reg);
  void free_expr(const Expr& e);
  uint32_t free_reg_top() const { return free_reg_; }
  void reset_temporaries() { free_reg_ = static_cast<uint32_t>(locals_.size()); }
  void reserve_regs_to(uint32_t top);
  // Releases every temporary at or above `top` (their values are dead).
  void drop_temporaries_from(uint32_t top);

  // --- locals and scopes
  uint32_t declare_local(std::string name);  // at register == number of active locals
  size_t local_count() const { return locals_.size(); }
  int find_local(std::string_view name) const;  // register or -1
  void mark_captured(uint32_t reg);
  // Ends the innermost locals down to `count`; returns the lowest captured register or -1.
  int end_locals(size_t count);
  int lowest_captured_since(size_t count) const;
  int find_outer(std::string_view name);  // outer index or -1 (creates it on first use)

  // --- expressions
  void discharge(Expr& e);             // Outer/Index/... -> Relocatable
  void to_reg(Expr& e, uint32_t reg);  // value into `reg`; e becomes Temp/Local there
  uint32_t to_any_reg(Expr& e);        // Local/Temp stay; others into a new temporary
  uint32_t to_next_reg(Expr& e);       // into a freshly allocated top register
  // Register for an operand of an arithmetic or comparison instruction. Inside loops a number or
  // string constant gets a constant register, loaded once at function entry, instead of a load
  // on every iteration; e then reads as a Local in that register.
  uint32_t operand_reg(Expr& e);
  // True with `value` set when `reg` is a constant register holding an integer.
  bool constant_register_value(uint32_t reg, int32_t& value) const {
    if (!is_constant_register(reg)) return false;
    const Literal& l = hoisted_[kHoistTop - reg];
    value = l.integer;
    return l.kind == Literal::Kind::Integer;
  }
  bool is_constant_register(uint32_t reg) const {
    return reg <= kHoistTop && reg + hoisted_.size() > kHoistTop;
  }
  void load_constant(const Literal& l, uint32_t reg);
  // Value into exactly register `reg` (allocated if needed); temporaries above it are dropped.
  void to_exact_reg(Expr& e, uint32_t reg);

  // --- control
  std::vector<BreakTarget> break_targets;
  int trap_depth = 0;
  bool is_generator = false;
  int last_line_event = -1;  // line of the last LINE instruction (debug info)
  int loop_depth = 0;        // > 0 while compiling code that runs once per loop iteration

  [[noreturn]] void fail(const std::string& message) const { lexer_.fail_at_token(message); }

 private:
  FunctionState* parent_;
  Lexer& lexer_;
  std::unique_ptr<FunctionPrototype> proto_;
  std::vector<LocalVariable> locals_;
  std::unordered_map<std::string, uint32_t> string_literals_;
  // Constant registers. While compiling, constant k sits in placeholder register kHoistTop - k,
  // above every real register; finish() moves them just below the first local (shifting the
  // locals and temporaries up), because registers above a call window belong to the callee.
  static constexpr uint32_t kHoistTop = kMaxRegisters - 1;
  std::vector<Literal> hoisted_;
  uint32_t register_limit() const { return static_cast<uint32_t>(kMaxRegisters - hoisted_.size()); }
  void place_constant_registers();
  uint32_t free_reg_ = 0;
  uint32_t last_label_ = 0;
};

}  // namespace sqc
