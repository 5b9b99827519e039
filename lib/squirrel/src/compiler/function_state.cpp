#include "function_state.h"

#include <algorithm>
#include <cstring>

namespace sqc {
namespace {

constexpr const char* kTooManyLocals = "internal compiler error: too many locals";

bool fits_int32_offset(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

FunctionState::FunctionState(FunctionState* parent, Lexer& lexer, std::string source_name)
    : parent_(parent), lexer_(lexer), proto_(std::make_unique<FunctionPrototype>()) {
  proto_->source_name = std::move(source_name);
}

std::unique_ptr<FunctionPrototype> FunctionState::finish() {
  end_locals(0);
  place_constant_registers();
  proto_->is_generator = is_generator;
  return std::move(proto_);
}

namespace {

// Calls f on every register operand field of `in` (optional ones only when they name a register).
template <typename F>
void for_each_register(Instruction& in, FunctionPrototype& proto, F f) {
  auto optional = [&](uint8_t& field) {
    if (field != kNoRegister) f(field);
  };
  switch (in.op) {
    case Opcode::JMP:
    case Opcode::POPTRAP:
    case Opcode::LINE: break;
    case Opcode::LOAD_NULL:
    case Opcode::LOAD_BOOL:
    case Opcode::LOAD_INT:
    case Opcode::LOAD_FLOAT:
    case Opcode::LOAD_LITERAL:
    case Opcode::LOAD_ROOT:
    case Opcode::LOAD_CONST:
    case Opcode::GET_BASE:
    case Opcode::GET_OUTER:
    case Opcode::SET_OUTER:
    case Opcode::CLOSE:
    case Opcode::GET_NAME:
    case Opcode::SET_NAME:
    case Opcode::NEW_TABLE:
    case Opcode::NEW_ARRAY:
    case Opcode::JTRUE:
    case Opcode::JFALSE:
    case Opcode::FOREACH_PREP:
    case Opcode::FOREACH_NEXT:
    case Opcode::PUSHTRAP:
    case Opcode::THROW:
    case Opcode::PREPCALL_NAME:
    case Opcode::JEQI:
    case Opcode::JLTI:
    case Opcode::JLEI:
    case Opcode::JGTI:
    case Opcode::JGEI:
      f(in.a);  // JxxI: b is an immediate, c a flag
      break;
    case Opcode::RETURN:
    case Opcode::YIELD: optional(in.a); break;
    case Opcode::CONCAT: {
      f(in.a);
      f(in.b);
      f(in.c);
      for (int k = 0; k < kConcatMaxOperands - 2; ++k) {
        auto reg = concat_extra_operand(in, k);
        optional(reg);
        in.x = (in.x & ~(0xFFu << (8 * k))) | (static_cast<uint32_t>(reg) << (8 * k));
      }
      break;
    }
    case Opcode::CLOSURE:
      f(in.a);
      if (in.x < proto.functions.size() && proto.functions[in.x]->default_param_count > 0) f(in.b);
      break;
    case Opcode::CLASS:
      f(in.a);
      optional(in.b);
      optional(in.c);
      break;
    case Opcode::NEWMEMBER: {
      f(in.a);
      f(in.b);
      f(in.c);
      auto attributes = static_cast<uint8_t>(in.x & 0xFF);
      optional(attributes);
      in.x = (in.x & ~0xFFu) | attributes;
      break;
    }
    case Opcode::MOVE:
    case Opcode::GET_K:
    case Opcode::SET_K:
    case Opcode::NEWSLOT_K:
    case Opcode::APPEND:
    case Opcode::ADDI:
    case Opcode::SUBI:
    case Opcode::NEG:
    case Opcode::NOT:
    case Opcode::BNOT:
    case Opcode::TYPEOF:
    case Opcode::CLONE:
    case Opcode::RESUME:
    case Opcode::JEQ:
    case Opcode::JLT:
    case Opcode::JLE:
    case Opcode::JGT:
    case Opcode::JGE:
    case Opcode::FORINCR_JLT:
    case Opcode::FORINCR_JLE:
    case Opcode::FORINCR_JGT:
    case Opcode::FORINCR_JGE:
    case Opcode::CALL:
    case Opcode::TAILCALL:
    case Opcode::PREPCALL_K:
      f(in.a);
      f(in.b);
      break;
    default:  // GET SET NEWSLOT DELETE, binary operators, comparisons, IN, INSTANCEOF, PREPCALL
      f(in.a);
      f(in.b);
      f(in.c);
      break;
  }
}

}  // namespace

void FunctionState::place_constant_registers() {
  if (hoisted_.empty()) return;
  FunctionPrototype& p = *proto_;
  const auto count = static_cast<uint32_t>(hoisted_.size());
  const auto first_local = static_cast<uint32_t>(p.parameter_names.size() + (p.varargs ? 1 : 0));
  const uint32_t lowest_placeholder = kHoistTop + 1 - count;
  auto move = [&](uint8_t& reg) {
    if (reg >= lowest_placeholder) {
      reg = static_cast<uint8_t>(first_local + (kHoistTop - reg));
    } else if (reg >= first_local) {
      reg = static_cast<uint8_t>(reg + count);
    }
  };
  for (Instruction& in : p.code) for_each_register(in, p, move);
  for (auto& child : p.functions) {
    for (auto& outer : child->outers) {
      if (outer.source == OuterDescriptor::Source::EnclosingRegister && outer.index >= first_local) {
        outer.index += count;
      }
    }
  }
  for (auto& local : p.locals) {
    if (local.reg >= first_local) local.reg += count;
    if (local.start_pc > 0) local.start_pc += count;
    local.end_pc += count;
  }
  // The constants are loaded once, before the first instruction.
  std::vector<Instruction> loads;
  for (uint32_t k = 0; k < count; ++k) {
    const Literal& l = hoisted_[k];
    uint32_t x = static_cast<uint32_t>(l.integer);
    Opcode op = Opcode::LOAD_INT;
    if (l.kind == Literal::Kind::Float) {
      std::memcpy(&x, &l.number, sizeof x);
      op = Opcode::LOAD_FLOAT;
    } else if (l.kind == Literal::Kind::String) {
      x = literal_index(l);
      op = Opcode::LOAD_LITERAL;
    }
    loads.push_back(make_instruction(op, static_cast<uint8_t>(first_local + k), 0, 0, x));
  }
  p.code.insert(p.code.begin(), loads.begin(), loads.end());
  for (auto& line : p.lines) line.pc += count;
  if (!p.lines.empty()) p.lines.insert(p.lines.begin(), LineInfo{0, p.lines.front().line});
  p.stack_size += count;
}

uint32_t FunctionState::operand_reg(Expr& e) {
  bool hoistable = e.kind == Expr::Kind::Constant &&
                   (e.literal.kind == Literal::Kind::Integer || e.literal.kind == Literal::Kind::Float ||
                    e.literal.kind == Literal::Kind::String);
  if (!hoistable || loop_depth == 0) return to_any_reg(e);
  size_t k = 0;
  while (k < hoisted_.size() && !hoisted_[k].same_as(e.literal)) ++k;
  if (k == hoisted_.size()) {
    // The placeholder must stay above every register used so far, with room for the shift.
    bool room = hoisted_.size() < kMaxHoisted &&
                proto_->stack_size + hoisted_.size() + 2 < kHoistTop - hoisted_.size();
    if (!room) return to_any_reg(e);
    hoisted_.push_back(e.literal);
  }
  uint32_t reg = kHoistTop - static_cast<uint32_t>(k);
  e = Expr::in_register(Expr::Kind::Local, reg);
  return reg;
}

uint32_t FunctionState::emit(Opcode op, uint32_t a, uint32_t b, uint32_t c, uint32_t x) {
  auto& code = proto_->code;
  if (code.size() >= 0x7FFFFFF0u) fail("function too big");
  int line = lexer_.previous_line;
  if (proto_->lines.empty() || proto_->lines.back().line != line) {
    if (!proto_->lines.empty() && proto_->lines.back().pc == code.size()) {
      proto_->lines.back().line = line;
    } else {
      proto_->lines.push_back(LineInfo{static_cast<uint32_t>(code.size()), line});
    }
  }
  code.push_back(
      make_instruction(op, static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), x));
  return static_cast<uint32_t>(code.size() - 1);
}

uint32_t FunctionState::emit_jump(Opcode op, uint32_t a, uint32_t b, uint32_t c) {
  return emit(op, a, b, c, 0);
}

void FunctionState::patch_jump(uint32_t jump_pc, uint32_t target) {
  int64_t offset = static_cast<int64_t>(target) - static_cast<int64_t>(jump_pc) - 1;
  if (!fits_int32_offset(offset)) fail("function too big");
  proto_->code[jump_pc].x = static_cast<uint32_t>(static_cast<int32_t>(offset));
}

void FunctionState::patch_to_here(uint32_t jump_pc) { patch_jump(jump_pc, label()); }

void FunctionState::patch_to_here(const std::vector<uint32_t>& jumps) {
  uint32_t target = label();
  for (uint32_t j : jumps) patch_jump(j, target);
}

uint32_t FunctionState::label() {
  last_label_ = pc();
  return last_label_;
}

void FunctionState::remove_last_instruction() {
  auto& code = proto_->code;
  code.pop_back();
  auto& lines = proto_->lines;
  while (!lines.empty() && lines.back().pc >= code.size()) lines.pop_back();
}

FunctionState::CodeBlock FunctionState::cut_code(uint32_t from) {
  CodeBlock block;
  auto& code = proto_->code;
  for (uint32_t p = from; p < code.size(); ++p) {
    block.code.push_back(code[p]);
    block.lines.push_back(proto_->line_of(p));
  }
  code.resize(from);
  auto& lines = proto_->lines;
  while (!lines.empty() && lines.back().pc >= from) lines.pop_back();
  return block;
}

void FunctionState::paste_code(const CodeBlock& block) {
  for (size_t i = 0; i < block.code.size(); ++i) {
    int32_t line = block.lines[i];
    auto& lines = proto_->lines;
    if (lines.empty() || lines.back().line != line) {
      lines.push_back(LineInfo{pc(), line});
    }
    proto_->code.push_back(block.code[i]);
  }
}

uint32_t FunctionState::literal_index(const Literal& literal) {
  auto& lits = proto_->literals;
  if (literal.kind == Literal::Kind::String) {
    auto it = string_literals_.find(literal.string);
    if (it != string_literals_.end()) return it->second;
  } else {
    for (size_t i = 0; i < lits.size(); ++i) {
      if (lits[i].same_as(literal)) return static_cast<uint32_t>(i);
    }
  }
  if (lits.size() >= 0x7FFFFFFFu) fail("too many literals");
  lits.push_back(literal);
  auto index = static_cast<uint32_t>(lits.size() - 1);
  if (literal.kind == Literal::Kind::String) string_literals_.emplace(literal.string, index);
  return index;
}

uint32_t FunctionState::new_cache_slot() {
  // Past 65535 sites the last slot is shared; a slot is only ever a hint for the VM.
  if (proto_->inline_cache_slots > 0xFFFF) return 0xFFFF;
  return proto_->inline_cache_slots++;
}

Expr FunctionState::member(uint32_t obj, uint32_t literal) {
  Expr e;
  e.obj = obj;
  if (literal <= 0xFFFF) {
    e.kind = Expr::Kind::IndexK;
    e.index = literal;
    return e;
  }
  e.kind = Expr::Kind::Index;
  e.key = alloc_reg();
  emit(Opcode::LOAD_LITERAL, e.key, 0, 0, literal);
  return e;
}

void FunctionState::emit_newslot_k(uint32_t obj, uint32_t value, uint32_t literal) {
  if (literal <= 0xFFFF) {
    emit(Opcode::NEWSLOT_K, obj, value, 0, literal);
    return;
  }
  uint32_t key = alloc_reg();
  emit(Opcode::LOAD_LITERAL, key, 0, 0, literal);
  emit(Opcode::NEWSLOT, obj, key, value);
  free_reg(key);
}

Expr FunctionState::name(uint32_t literal) {
  if (literal > 0xFFFF) fail("too many literals");
  Expr e;
  e.kind = Expr::Kind::Name;
  e.index = literal;
  return e;
}

uint32_t FunctionState::alloc_reg() {
  if (free_reg_ >= register_limit()) fail(kTooManyLocals);
  uint32_t r = free_reg_++;
  proto_->stack_size = std::max(proto_->stack_size, free_reg_);
  return r;
}

void FunctionState::reserve_regs_to(uint32_t top) {
  while (free_reg_ < top) alloc_reg();
}

void FunctionState::drop_temporaries_from(uint32_t top) {
  free_reg_ = std::max(top, static_cast<uint32_t>(locals_.size()));
}

void FunctionState::to_exact_reg(Expr& e, uint32_t reg) {
  discharge(e);
  free_expr(e);
  reserve_regs_to(reg + 1);
  to_reg(e, reg);
  drop_temporaries_from(reg + 1);
}

void FunctionState::free_reg(uint32_t reg) {
  // Only the top temporary can be released; others wait for the end of the statement.
  if (reg >= locals_.size() && reg + 1 == free_reg_) --free_reg_;
}

void FunctionState::free_expr(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Temp: free_reg(e.reg); break;
    case Expr::Kind::Index:
      if (e.key > e.obj) {
        free_reg(e.key);
        free_reg(e.obj);
      } else {
        free_reg(e.obj);
        free_reg(e.key);
      }
      break;
    case Expr::Kind::IndexK: free_reg(e.obj); break;
    default: break;
  }
}

uint32_t FunctionState::declare_local(std::string name) {
  auto reg = static_cast<uint32_t>(locals_.size());
  if (reg >= register_limit()) fail(kTooManyLocals);
  locals_.push_back(LocalVariable{std::move(name), reg, pc(), false});
  if (free_reg_ < reg + 1) reserve_regs_to(reg + 1);
  return reg;
}

int FunctionState::find_local(std::string_view name) const {
  for (size_t i = locals_.size(); i-- > 0;) {
    if (locals_[i].name == name) return static_cast<int>(locals_[i].reg);
  }
  return -1;
}

void FunctionState::mark_captured(uint32_t reg) {
  if (reg < locals_.size()) locals_[reg].captured = true;
}

int FunctionState::lowest_captured_since(size_t count) const {
  for (size_t i = count; i < locals_.size(); ++i) {
    if (locals_[i].captured) return static_cast<int>(locals_[i].reg);
  }
  return -1;
}

int FunctionState::end_locals(size_t count) {
  int lowest = lowest_captured_since(count);
  uint32_t end = pc();
  while (locals_.size() > count) {
    LocalVariable& v = locals_.back();
    if (v.name[0] != '@') {
      proto_->locals.push_back(LocalVariableInfo{v.name, v.reg, v.start_pc, end});
    }
    locals_.pop_back();
  }
  free_reg_ = static_cast<uint32_t>(locals_.size());
  return lowest;
}

int FunctionState::find_outer(std::string_view name) {
  auto& outers = proto_->outers;
  for (size_t i = 0; i < outers.size(); ++i) {
    if (outers[i].name == name) return static_cast<int>(i);
  }
  if (!parent_) return -1;
  int reg = parent_->find_local(name);
  OuterDescriptor d;
  d.name = std::string(name);
  if (reg >= 0) {
    parent_->mark_captured(static_cast<uint32_t>(reg));
    d.source = OuterDescriptor::Source::EnclosingRegister;
    d.index = static_cast<uint32_t>(reg);
  } else {
    int outer = parent_->find_outer(name);
    if (outer < 0) return -1;
    d.source = OuterDescriptor::Source::EnclosingOuter;
    d.index = static_cast<uint32_t>(outer);
  }
  outers.push_back(std::move(d));
  return static_cast<int>(outers.size() - 1);
}

void FunctionState::load_constant(const Literal& l, uint32_t reg) {
  switch (l.kind) {
    case Literal::Kind::Null: emit(Opcode::LOAD_NULL, reg, 1); break;
    case Literal::Kind::Bool: emit(Opcode::LOAD_BOOL, reg, l.integer ? 1 : 0); break;
    case Literal::Kind::Integer: emit(Opcode::LOAD_INT, reg, 0, 0, static_cast<uint32_t>(l.integer)); break;
    case Literal::Kind::Float: {
      uint32_t bits;
      std::memcpy(&bits, &l.number, sizeof bits);
      emit(Opcode::LOAD_FLOAT, reg, 0, 0, bits);
      break;
    }
    case Literal::Kind::String: emit(Opcode::LOAD_LITERAL, reg, 0, 0, literal_index(l)); break;
  }
}

void FunctionState::discharge(Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Outer: e = Expr::relocatable(emit(Opcode::GET_OUTER, 0, 0, 0, e.index)); break;
    case Expr::Kind::Index:
      free_expr(e);
      e = Expr::relocatable(emit(Opcode::GET, 0, e.obj, e.key));
      break;
    case Expr::Kind::IndexK: {
      free_expr(e);
      uint32_t x =
          pack_literal_cache(static_cast<uint16_t>(e.index), static_cast<uint16_t>(new_cache_slot()));
      e = Expr::relocatable(emit(Opcode::GET_K, 0, e.obj, 0, x));
      break;
    }
    case Expr::Kind::Name: {
      uint32_t x =
          pack_literal_cache(static_cast<uint16_t>(e.index), static_cast<uint16_t>(new_cache_slot()));
      e = Expr::relocatable(emit(Opcode::GET_NAME, 0, 0, 0, x));
      break;
    }
    case Expr::Kind::BaseClass: e = Expr::relocatable(emit(Opcode::GET_BASE)); break;
    default: break;
  }
}

void FunctionState::to_reg(Expr& e, uint32_t reg) {
  discharge(e);
  switch (e.kind) {
    case Expr::Kind::Constant: load_constant(e.literal, reg); break;
    case Expr::Kind::Relocatable: proto_->code[e.pc].a = static_cast<uint8_t>(reg); break;
    case Expr::Kind::Local:
    case Expr::Kind::Temp:
      if (e.reg != reg) emit(Opcode::MOVE, reg, e.reg);
      break;
    default: break;
  }
  e = Expr::in_register(reg < locals_.size() ? Expr::Kind::Local : Expr::Kind::Temp, reg);
}

uint32_t FunctionState::to_any_reg(Expr& e) {
  discharge(e);
  if (e.kind == Expr::Kind::Local || e.kind == Expr::Kind::Temp) return e.reg;
  return to_next_reg(e);
}

uint32_t FunctionState::to_next_reg(Expr& e) {
  discharge(e);
  free_expr(e);
  uint32_t r = alloc_reg();
  to_reg(e, r);
  e.kind = Expr::Kind::Temp;
  return r;
}

}  // namespace sqc
