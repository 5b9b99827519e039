// Expressions: precedence climbing over Expr descriptors (see function_state.h).

#include "parser.h"

#include <algorithm>
#include <utility>

namespace sqc {

namespace {

bool is_compare(Opcode op) {
  return op == Opcode::EQ || op == Opcode::NE || op == Opcode::LT || op == Opcode::LE || op == Opcode::GT ||
         op == Opcode::GE;
}

bool is_truthy_constant(const Literal& l) {
  switch (l.kind) {
    case Literal::Kind::Null: return false;
    case Literal::Kind::Bool:
    case Literal::Kind::Integer: return l.integer != 0;
    case Literal::Kind::Float: return l.number != 0.0f;
    case Literal::Kind::String: return true;
  }
  return true;
}

constexpr const char* kCantAssign = "can't assign expression";

// Binary operators of 3.0 from loosest (1) to tightest; `in` and `instanceof` share the && level.
int precedence(Token t) {
  switch (t) {
    case Token::Or: return 1;
    case Token::And:
    case Token::In:
    case Token::Instanceof: return 2;
    case Token::Pipe: return 3;
    case Token::Caret: return 4;
    case Token::Ampersand: return 5;
    case Token::Equal:
    case Token::NotEqual:
    case Token::ThreeWay: return 6;
    case Token::Less:
    case Token::LessEqual:
    case Token::Greater:
    case Token::GreaterEqual: return 7;
    case Token::ShiftLeft:
    case Token::ShiftRight:
    case Token::UShiftRight: return 8;
    case Token::Plus:
    case Token::Minus: return 9;
    case Token::Star:
    case Token::Slash:
    case Token::Percent: return 10;
    default: return 0;
  }
}

Opcode binary_opcode(Token t) {
  switch (t) {
    case Token::Pipe: return Opcode::BOR;
    case Token::Caret: return Opcode::BXOR;
    case Token::Ampersand: return Opcode::BAND;
    case Token::Equal: return Opcode::EQ;
    case Token::NotEqual: return Opcode::NE;
    case Token::ThreeWay: return Opcode::CMP3;
    case Token::Less: return Opcode::LT;
    case Token::LessEqual: return Opcode::LE;
    case Token::Greater: return Opcode::GT;
    case Token::GreaterEqual: return Opcode::GE;
    case Token::ShiftLeft: return Opcode::SHL;
    case Token::ShiftRight: return Opcode::SHR;
    case Token::UShiftRight: return Opcode::USHR;
    case Token::Plus:
    case Token::PlusEq: return Opcode::ADD;
    case Token::Minus:
    case Token::MinusEq: return Opcode::SUB;
    case Token::Star:
    case Token::MulEq: return Opcode::MUL;
    case Token::Slash:
    case Token::DivEq: return Opcode::DIV;
    case Token::Percent:
    case Token::ModEq: return Opcode::MOD;
    default: return Opcode::ADD;
  }
}

bool is_assignment(Token t) {
  switch (t) {
    case Token::Assign:
    case Token::NewSlot:
    case Token::PlusEq:
    case Token::MinusEq:
    case Token::MulEq:
    case Token::DivEq:
    case Token::ModEq: return true;
    default: return false;
  }
}

bool is_int_constant(const Expr& e) {
  return e.kind == Expr::Kind::Constant && e.literal.kind == Literal::Kind::Integer;
}

bool is_string_constant(const Expr& e) {
  return e.kind == Expr::Kind::Constant && e.literal.kind == Literal::Kind::String;
}

// Operand registers of an ADD or CONCAT, in order; returns their count.
int concat_operands(const Instruction& in, uint8_t (&regs)[kConcatMaxOperands]) {
  regs[0] = in.b;
  regs[1] = in.c;
  int n = 2;
  if (in.op == Opcode::CONCAT) {
    while (n < kConcatMaxOperands && concat_extra_operand(in, n - 2) != kNoRegister) {
      regs[n] = concat_extra_operand(in, n - 2);
      ++n;
    }
  }
  return n;
}

// Instructions that only place a constant: nothing can observe when they run.
bool is_constant_load(Opcode op) {
  return op == Opcode::LOAD_LITERAL || op == Opcode::LOAD_INT || op == Opcode::LOAD_FLOAT ||
         op == Opcode::LOAD_NULL || op == Opcode::LOAD_BOOL;
}

uint32_t packed_access(FunctionState& fs, uint32_t literal) {
  return pack_literal_cache(static_cast<uint16_t>(literal), static_cast<uint16_t>(fs.new_cache_slot()));
}

}  // namespace

std::vector<uint32_t> Parser::jump_if(Expr e, bool when_true) {
  FunctionState& fs = *fs_;
  std::vector<uint32_t> jumps;
  if (e.kind == Expr::Kind::Constant) {
    if (is_truthy_constant(e.literal) == when_true) jumps.push_back(fs.emit_jump(Opcode::JMP));
    return jumps;
  }
  fs.discharge(e);
  if (e.kind == Expr::Kind::Relocatable && e.pc + 1 == fs.pc() && is_compare(fs.at(e.pc).op)) {
    // Fuse the comparison with the jump.
    Instruction cmp = fs.at(e.pc);
    bool flag = when_true;
    Opcode op = Opcode::JEQ;
    switch (cmp.op) {
      case Opcode::EQ: op = Opcode::JEQ; break;
      case Opcode::NE:
        op = Opcode::JEQ;
        flag = !flag;
        break;
      case Opcode::LT: op = Opcode::JLT; break;
      case Opcode::LE: op = Opcode::JLE; break;
      case Opcode::GT: op = Opcode::JGT; break;
      default: op = Opcode::JGE; break;
    }
    // A small integer on the right becomes an immediate: from a constant register, or from the
    // LOAD_INT just before the comparison (which then goes away).
    int32_t value = 0;
    bool from_register = fs.constant_register_value(cmp.c, value);
    bool from_load = !from_register && e.pc > 0 && fs.can_merge_after(e.pc - 1) &&
                     cmp.c >= fs.local_count() && cmp.c != cmp.b && fs.at(e.pc - 1).op == Opcode::LOAD_INT &&
                     fs.at(e.pc - 1).a == cmp.c;
    if (from_load) value = fs.at(e.pc - 1).sx();
    if ((from_register || from_load) && value >= -128 && value <= 127) {
      Opcode immediate = op == Opcode::JEQ   ? Opcode::JEQI
                         : op == Opcode::JLT ? Opcode::JLTI
                         : op == Opcode::JLE ? Opcode::JLEI
                         : op == Opcode::JGT ? Opcode::JGTI
                                             : Opcode::JGEI;
      uint32_t at = e.pc;
      if (from_load) {
        fs.remove_last_instruction();
        at = e.pc - 1;
      }
      fs.at(at) = make_instruction(immediate, cmp.b, static_cast<uint8_t>(static_cast<int8_t>(value)),
                                   flag ? 1 : 0, 0);
      jumps.push_back(at);
      return jumps;
    }
    fs.at(e.pc) = make_instruction(op, cmp.b, cmp.c, flag ? 1 : 0, 0);
    jumps.push_back(e.pc);
    return jumps;
  }
  uint32_t r = fs.to_any_reg(e);
  fs.free_expr(e);
  jumps.push_back(fs.emit_jump(when_true ? Opcode::JTRUE : Opcode::JFALSE, r));
  return jumps;
}

Expr Parser::comma_expression() {
  Expr e = expression();
  while (lex_.token == Token::Comma) {
    advance();
    discard(std::move(e));
    e = expression();
  }
  return e;
}

Expr Parser::expression() {
  DepthGuard guard(*this);
  Expr e = binary(1);
  if (is_assignment(lex_.token)) return assignment(std::move(e));
  if (lex_.token == Token::Question) return ternary(std::move(e));
  return e;
}

Expr Parser::ternary(Expr cond) {
  FunctionState& fs = *fs_;
  advance();  // ?
  auto false_jumps = jump_if(std::move(cond), false);
  Expr when_true = expression();
  uint32_t r = fs.to_next_reg(when_true);
  uint32_t skip = fs.emit_jump(Opcode::JMP);
  expect(Token::Colon);
  fs.patch_to_here(false_jumps);
  Expr when_false = expression();
  fs.to_exact_reg(when_false, r);
  fs.patch_to_here(skip);
  last_ternary_ = {&fs, skip, fs.pc(), r};
  return Expr::in_register(Expr::Kind::Temp, r);
}

uint32_t Parser::arith(Opcode op, uint32_t dst, uint32_t left, Expr& right) {
  FunctionState& fs = *fs_;
  if ((op == Opcode::ADD || op == Opcode::SUB) && is_int_constant(right)) {
    return fs.emit(op == Opcode::ADD ? Opcode::ADDI : Opcode::SUBI, dst, left, 0,
                   static_cast<uint32_t>(right.literal.integer));
  }
  uint32_t r = fs.operand_reg(right);
  fs.free_expr(right);
  return fs.emit(op, dst, left, r);
}

// The chain `a + b + c` runs as: a, b evaluated; a + b; c evaluated; (a + b) + c. One CONCAT
// evaluates all operands first, so it may only absorb an operand whose evaluation is a constant
// load or nothing (a register read, which the CONCAT does step by step as the chain would).
// Both steps must also share a line, which errors report.
std::optional<uint32_t> Parser::extend_concat(uint32_t left_pc, uint32_t left, uint32_t right,
                                              bool string_operand) {
  FunctionState& fs = *fs_;
  if (left_pc >= fs.pc() || !fs.can_merge_after(left_pc)) return std::nullopt;
  if (fs.proto().line_of(left_pc) != lex_.previous_line) return std::nullopt;
  const Instruction head = fs.at(left_pc);
  bool chained = head.op == Opcode::CONCAT && (head.x & kConcatAppend) == 0;
  bool string_add = head.op == Opcode::ADD && (string_operand || left_pc == string_add_pc_);
  if ((!chained && !string_add) || head.a != left) return std::nullopt;
  uint8_t regs[kConcatMaxOperands];
  int n = concat_operands(head, regs);
  if (n == kConcatMaxOperands) return std::nullopt;
  auto chain_reads = [&](uint32_t first, uint32_t last) {
    for (int k = 0; k < n; ++k)
      if (regs[k] >= first && regs[k] <= last) return true;
    return false;
  };
  // A literal loaded into a register the chain still reads (a temporary freed by the last step)
  // moves to a free one above; registers below the constant-register area are always available.
  // A local keeps its register: `(x = 0) + "" + (x = "")` must leave "" in x.
  const uint32_t last_pc = fs.pc() - 1;
  const Instruction& last = fs.at(last_pc);
  bool move_last = last_pc > left_pc && is_constant_load(last.op) && last.op != Opcode::LOAD_NULL &&
                   last.a == right && right >= fs.local_count() && chain_reads(right, right);
  uint32_t above = std::max<uint32_t>({*std::max_element(regs, regs + n), left, right}) + 1;
  if (move_last && above >= kMaxRegisters - FunctionState::kMaxHoisted) return std::nullopt;
  for (uint32_t pc = left_pc + 1; pc < fs.pc(); ++pc) {
    const Instruction& load = fs.at(pc);
    if (!is_constant_load(load.op)) return std::nullopt;
    if (pc == last_pc && move_last) continue;
    // Moved ahead of the steps, a store to a local would show if one of them throws.
    if (load.a < fs.local_count()) return std::nullopt;
    uint32_t end = load.op == Opcode::LOAD_NULL ? load.a + load.b - 1u : load.a;
    if (chain_reads(load.a, end)) return std::nullopt;
  }
  // Committed: from here on the code changes.
  if (move_last) {
    uint32_t top = fs.free_reg_top();
    fs.reserve_regs_to(above + 1);
    fs.drop_temporaries_from(top);
    fs.at(last_pc).a = static_cast<uint8_t>(above);
    right = above;
  }
  FunctionState::CodeBlock loads = fs.cut_code(left_pc);
  loads.code.erase(loads.code.begin());
  loads.lines.erase(loads.lines.begin());
  fs.paste_code(loads);
  regs[n++] = static_cast<uint8_t>(right);
  uint32_t x = 0;
  for (int k = 2; k < kConcatMaxOperands; ++k)
    x |= static_cast<uint32_t>(k < n ? regs[k] : kNoRegister) << (8 * (k - 2));
  return fs.emit(Opcode::CONCAT, 0, regs[0], regs[1], x);
}

Expr Parser::assignment(Expr lhs) {
  FunctionState& fs = *fs_;
  Token op = lex_.token;
  switch (lhs.kind) {
    case Expr::Kind::BaseClass: fail("'base' cannot be modified");
    case Expr::Kind::Local:
    case Expr::Kind::Outer:
      if (op == Token::NewSlot) fail("can't 'create' a local slot");
      break;
    case Expr::Kind::Index:
    case Expr::Kind::IndexK:
    case Expr::Kind::Name: break;
    default: fail(kCantAssign);
  }
  advance();
  Expr rhs = expression();

  if (op == Token::Assign || op == Token::NewSlot) {
    bool slot = op == Token::NewSlot;
    if (lhs.kind == Expr::Kind::Local) {
      fs.to_reg(rhs, lhs.reg);
      return Expr::in_register(Expr::Kind::Local, lhs.reg);
    }
    uint32_t v = fs.to_any_reg(rhs);
    switch (lhs.kind) {
      case Expr::Kind::Outer: fs.emit(Opcode::SET_OUTER, v, 0, 0, lhs.index); break;
      case Expr::Kind::Name:
        if (slot) {
          fs.emit_newslot_k(0, v, lhs.index);
        } else {
          fs.emit(Opcode::SET_NAME, v, 0, 0, packed_access(fs, lhs.index));
        }
        break;
      case Expr::Kind::Index: fs.emit(slot ? Opcode::NEWSLOT : Opcode::SET, lhs.obj, lhs.key, v); break;
      default:
        if (slot) {
          fs.emit_newslot_k(lhs.obj, v, lhs.index);
        } else {
          fs.emit(Opcode::SET_K, lhs.obj, v, 0, packed_access(fs, lhs.index));
        }
        break;
    }
    return rhs;
  }

  // Compound assignment: target parts, then the right side, then get, operate, set.
  Opcode arith_op = binary_opcode(op);
  if (lhs.kind == Expr::Kind::Local) {
    // `s += chain` appends the whole chain to s in one step (the chain's value still comes first).
    if (arith_op == Opcode::ADD && rhs.kind == Expr::Kind::Relocatable && rhs.pc + 1 == fs.pc()) {
      Instruction& in = fs.at(rhs.pc);
      bool chain = in.op == Opcode::CONCAT && (in.x & kConcatAppend) == 0;
      if (chain || (in.op == Opcode::ADD && rhs.pc == string_add_pc_)) {
        if (in.op == Opcode::ADD) in = make_instruction(Opcode::CONCAT, 0, in.b, in.c, kConcatNoExtra);
        in.a = static_cast<uint8_t>(lhs.reg);
        in.x |= kConcatAppend;
        return Expr::in_register(Expr::Kind::Local, lhs.reg);
      }
    }
    arith(arith_op, lhs.reg, lhs.reg, rhs);
    return Expr::in_register(Expr::Kind::Local, lhs.reg);
  }
  if (!is_int_constant(rhs)) fs.to_any_reg(rhs);
  uint32_t t = fs.alloc_reg();
  switch (lhs.kind) {
    case Expr::Kind::Outer: fs.emit(Opcode::GET_OUTER, t, 0, 0, lhs.index); break;
    case Expr::Kind::Name: fs.emit(Opcode::GET_NAME, t, 0, 0, packed_access(fs, lhs.index)); break;
    case Expr::Kind::Index: fs.emit(Opcode::GET, t, lhs.obj, lhs.key); break;
    default: fs.emit(Opcode::GET_K, t, lhs.obj, 0, packed_access(fs, lhs.index)); break;
  }
  if (is_int_constant(rhs)) {
    arith(arith_op, t, t, rhs);
  } else {
    fs.emit(arith_op, t, t, rhs.reg);
  }
  switch (lhs.kind) {
    case Expr::Kind::Outer: fs.emit(Opcode::SET_OUTER, t, 0, 0, lhs.index); break;
    case Expr::Kind::Name: fs.emit(Opcode::SET_NAME, t, 0, 0, packed_access(fs, lhs.index)); break;
    case Expr::Kind::Index: fs.emit(Opcode::SET, lhs.obj, lhs.key, t); break;
    default: fs.emit(Opcode::SET_K, lhs.obj, t, 0, packed_access(fs, lhs.index)); break;
  }
  return Expr::in_register(Expr::Kind::Temp, t);
}

Expr Parser::binary(int min_precedence) {
  FunctionState& fs = *fs_;
  Expr left = unary();
  for (;;) {
    Token op = lex_.token;
    int prec = precedence(op);
    if (prec == 0 || prec < min_precedence) return left;
    advance();
    if (op != Token::And && op != Token::Or) {
      left = binary_operation(op, std::move(left));
      continue;
    }
    // The result is the deciding operand itself, so both go to one register.
    fs.discharge(left);
    uint32_t r = (left.kind == Expr::Kind::Temp && left.reg + 1 == fs.free_reg_top()) ? left.reg
                                                                                      : fs.to_next_reg(left);
    uint32_t skip = fs.emit_jump(op == Token::And ? Opcode::JFALSE : Opcode::JTRUE, r);
    Expr right = binary(prec + 1);
    // `a && b in t` is `a && (b in t)`: in and instanceof take the right operand of && first.
    while (op == Token::And && (lex_.token == Token::In || lex_.token == Token::Instanceof)) {
      Token membership = lex_.token;
      advance();
      right = binary_operation(membership, std::move(right));
    }
    fs.to_exact_reg(right, r);
    fs.patch_to_here(skip);
    left = Expr::in_register(Expr::Kind::Temp, r);
  }
}

Expr Parser::binary_operation(Token op, Expr left) {
  FunctionState& fs = *fs_;
  uint32_t left_pc = left.kind == Expr::Kind::Relocatable ? left.pc : UINT32_MAX;
  bool string_operand = is_string_constant(left);
  uint32_t l = fs.operand_reg(left);
  Expr right = binary(precedence(op) + 1);
  if ((op == Token::Plus || op == Token::Minus) && is_int_constant(right)) {
    fs.free_expr(left);
    return Expr::relocatable(arith(binary_opcode(op), 0, l, right));
  }
  string_operand = string_operand || is_string_constant(right);
  uint32_t r = fs.operand_reg(right);
  if (r > l) {
    fs.free_expr(right);
    fs.free_expr(left);
  } else {
    fs.free_expr(left);
    fs.free_expr(right);
  }
  if (op == Token::Plus) {
    if (auto fused = extend_concat(left_pc, l, r, string_operand)) return Expr::relocatable(*fused);
    uint32_t pc = arith(Opcode::ADD, 0, l, right);
    if (string_operand) string_add_pc_ = pc;
    return Expr::relocatable(pc);
  }
  if (op == Token::Minus) {
    return Expr::relocatable(arith(binary_opcode(op), 0, l, right));
  }
  Opcode opcode = op == Token::In           ? Opcode::IN
                  : op == Token::Instanceof ? Opcode::INSTANCEOF
                                            : binary_opcode(op);
  return Expr::relocatable(fs.emit(opcode, 0, l, r));
}

Expr Parser::unary() {
  DepthGuard guard(*this);
  FunctionState& fs = *fs_;
  Opcode op;
  switch (lex_.token) {
    case Token::Minus: op = Opcode::NEG; break;
    case Token::Not: op = Opcode::NOT; break;
    case Token::Tilde: op = Opcode::BNOT; break;
    case Token::Typeof: op = Opcode::TYPEOF; break;
    case Token::Clone: op = Opcode::CLONE; break;
    case Token::Resume: op = Opcode::RESUME; break;
    case Token::Delete: advance(); return delete_expression();
    case Token::PlusPlus:
    case Token::MinusMinus: {
      int delta = lex_.token == Token::PlusPlus ? 1 : -1;
      advance();
      return increment(unary(), delta, false);
    }
    default: return postfix();
  }
  advance();
  Expr operand = unary();
  if (op == Opcode::NEG && operand.kind == Expr::Kind::Constant) {
    Literal& l = operand.literal;
    if (l.kind == Literal::Kind::Integer) {
      l.integer = static_cast<int32_t>(0u - static_cast<uint32_t>(l.integer));
      return operand;
    }
    if (l.kind == Literal::Kind::Float) {
      l.number = -l.number;
      return operand;
    }
  }
  uint32_t r = fs.to_any_reg(operand);
  fs.free_expr(operand);
  return Expr::relocatable(fs.emit(op, 0, r));
}

Expr Parser::delete_expression() {
  FunctionState& fs = *fs_;
  Expr target = unary();
  if (target.parenthesized) fail("can't delete an expression");
  switch (target.kind) {
    case Expr::Kind::Index:
      fs.free_expr(target);
      return Expr::relocatable(fs.emit(Opcode::DELETE, 0, target.obj, target.key));
    case Expr::Kind::IndexK:
    case Expr::Kind::Name: {
      uint32_t obj = target.kind == Expr::Kind::Name ? 0 : target.obj;
      uint32_t key = fs.alloc_reg();
      fs.emit(Opcode::LOAD_LITERAL, key, 0, 0, target.index);
      fs.free_reg(key);
      fs.free_expr(target);
      return Expr::relocatable(fs.emit(Opcode::DELETE, 0, obj, key));
    }
    case Expr::Kind::Local:
    case Expr::Kind::Outer: fail("cannot delete an (outer) local");
    default: fail("can't delete an expression");
  }
}

Expr Parser::increment(Expr target, int delta, bool postfix) {
  FunctionState& fs = *fs_;
  Opcode op = delta > 0 ? Opcode::ADDI : Opcode::SUBI;
  switch (target.kind) {
    case Expr::Kind::Local: {
      if (!postfix) {
        fs.emit(op, target.reg, target.reg, 0, 1);
        return target;
      }
      uint32_t old = fs.alloc_reg();
      fs.emit(Opcode::MOVE, old, target.reg);
      fs.emit(op, target.reg, target.reg, 0, 1);
      return Expr::in_register(Expr::Kind::Temp, old);
    }
    case Expr::Kind::Outer:
    case Expr::Kind::Name:
    case Expr::Kind::Index:
    case Expr::Kind::IndexK: {
      uint32_t t = fs.alloc_reg();
      uint32_t access = 0;
      switch (target.kind) {
        case Expr::Kind::Outer: fs.emit(Opcode::GET_OUTER, t, 0, 0, target.index); break;
        case Expr::Kind::Name:
          access = packed_access(fs, target.index);
          fs.emit(Opcode::GET_NAME, t, 0, 0, access);
          break;
        case Expr::Kind::Index: fs.emit(Opcode::GET, t, target.obj, target.key); break;
        default:
          access = packed_access(fs, target.index);
          fs.emit(Opcode::GET_K, t, target.obj, 0, access);
          break;
      }
      uint32_t result = t;
      if (postfix) {
        result = fs.alloc_reg();
        fs.emit(Opcode::MOVE, result, t);
      }
      fs.emit(op, t, t, 0, 1);
      switch (target.kind) {
        case Expr::Kind::Outer: fs.emit(Opcode::SET_OUTER, t, 0, 0, target.index); break;
        case Expr::Kind::Name: fs.emit(Opcode::SET_NAME, t, 0, 0, access); break;
        case Expr::Kind::Index: fs.emit(Opcode::SET, target.obj, target.key, t); break;
        default: fs.emit(Opcode::SET_K, target.obj, t, 0, access); break;
      }
      return Expr::in_register(Expr::Kind::Temp, result);
    }
    case Expr::Kind::BaseClass: fail("'base' cannot be modified");
    default: fail("can't '++' or '--' an expression");
  }
}

Expr Parser::postfix() {
  FunctionState& fs = *fs_;
  Expr e = primary();
  for (;;) {
    switch (lex_.token) {
      case Token::Dot: {
        advance();
        std::string name = expect_member_name();
        bool from_base = e.kind == Expr::Kind::BaseClass;
        uint32_t obj = fs.to_any_reg(e);
        e = fs.member(obj, fs.string_literal(name));
        e.through_base = from_base;
        break;
      }
      case Token::LBracket: {
        if (lex_.newline_before) {
          fail("cannot brake deref/or comma needed after [exp]=exp slot declaration");
        }
        advance();
        bool from_base = e.kind == Expr::Kind::BaseClass;
        uint32_t obj = fs.to_any_reg(e);
        Expr key = expression();
        expect(Token::RBracket);
        if (key.kind == Expr::Kind::Constant && key.literal.kind == Literal::Kind::String) {
          e = fs.member(obj, fs.literal_index(key.literal));
        } else {
          uint32_t k = fs.to_any_reg(key);
          e = Expr{};
          e.kind = Expr::Kind::Index;
          e.obj = obj;
          e.key = k;
        }
        e.through_base = from_base;
        break;
      }
      case Token::LParen: e = call(std::move(e)); break;
      case Token::PlusPlus:
      case Token::MinusMinus: {
        if (lex_.newline_before) return e;
        int delta = lex_.token == Token::PlusPlus ? 1 : -1;
        advance();
        // Nothing continues a postfix increment: `b++ [1]` is `b++` and then whatever `[1]` starts.
        return increment(std::move(e), delta, true);
      }
      default: return e;
    }
  }
}

Expr Parser::call(Expr callee) {
  FunctionState& fs = *fs_;
  advance();  // (
  uint32_t base;
  bool method =
      (callee.kind == Expr::Kind::IndexK || callee.kind == Expr::Kind::Index) && !callee.through_base;
  if (method) {
    fs.free_expr(callee);
    base = fs.alloc_reg();
    fs.alloc_reg();
    if (callee.kind == Expr::Kind::IndexK) {
      fs.emit(Opcode::PREPCALL_K, base, callee.obj, 0, packed_access(fs, callee.index));
    } else {
      fs.emit(Opcode::PREPCALL, base, callee.obj, callee.key);
    }
  } else if (callee.kind == Expr::Kind::Name) {
    base = fs.alloc_reg();
    fs.alloc_reg();
    fs.emit(Opcode::PREPCALL_NAME, base, 0, 0, packed_access(fs, callee.index));
  } else {
    // A bare callee (and base.f) receives the caller's own `this`.
    base = fs.to_next_reg(callee);
    uint32_t self = fs.alloc_reg();
    fs.emit(Opcode::MOVE, self, 0);
  }
  uint32_t nargs = 1;
  while (lex_.token != Token::RParen) {
    Expr arg = expression();
    if (base + 1 + nargs >= static_cast<uint32_t>(kMaxRegisters)) {
      fail("internal compiler error: too many locals");
    }
    fs.to_exact_reg(arg, base + 1 + nargs);
    ++nargs;
    // As in array literals, the comma between arguments may be left out.
    if (lex_.token == Token::Comma) {
      advance();
      if (lex_.token == Token::RParen) fail("expression expected, found ')'");
    }
  }
  advance();  // )
  fs.drop_temporaries_from(base);
  return Expr::relocatable(fs.emit(Opcode::CALL, 0, base, nargs));
}

Expr Parser::resolve_name(const std::string& name) {
  FunctionState& fs = *fs_;
  int reg = fs.find_local(name);
  if (reg >= 0) return Expr::in_register(Expr::Kind::Local, static_cast<uint32_t>(reg));
  int outer = fs.find_outer(name);
  if (outer >= 0) {
    Expr e;
    e.kind = Expr::Kind::Outer;
    e.index = static_cast<uint32_t>(outer);
    return e;
  }
  Literal value;
  switch (constants_.lookup(name, value)) {
    case ConstantScope::Found::Literal: return Expr::constant(std::move(value));
    case ConstantScope::Found::Enum: {
      if (lex_.token != Token::Dot) fail("expected '.'");
      advance();
      std::string member = expect_identifier();
      if (!constants_.lookup_member(name, member, value)) {
        fail("invalid constant [" + name + "." + member + "]");
      }
      return Expr::constant(std::move(value));
    }
    case ConstantScope::Found::Other: {
      uint32_t literal = fs.name(fs.string_literal(name)).index;  // 16-bit operand
      return Expr::relocatable(fs.emit(Opcode::LOAD_CONST, 0, 0, 0, literal));
    }
    case ConstantScope::Found::Nothing: break;
  }
  return fs.name(fs.string_literal(name));
}

Expr Parser::primary() {
  FunctionState& fs = *fs_;
  switch (lex_.token) {
    case Token::Identifier: {
      std::string name = lex_.text;
      advance();
      return resolve_name(name);
    }
    case Token::This: advance(); return Expr::in_register(Expr::Kind::Local, 0);
    case Token::Base: {
      advance();
      Expr e;
      e.kind = Expr::Kind::BaseClass;
      return e;
    }
    case Token::Integer: {
      Expr e = Expr::constant(Literal::of_integer(lex_.int_value));
      advance();
      return e;
    }
    case Token::Float: {
      Expr e = Expr::constant(Literal::of_float(lex_.float_value));
      advance();
      return e;
    }
    case Token::String: {
      Expr e = Expr::constant(Literal::of_string(lex_.text));
      advance();
      return e;
    }
    case Token::True:
    case Token::False: {
      Expr e = Expr::constant(Literal::boolean(lex_.token == Token::True));
      advance();
      return e;
    }
    case Token::Null: advance(); return Expr::constant(Literal::null());
    case Token::LParen: {
      advance();
      Expr e = comma_expression();
      expect(Token::RParen);
      e.parenthesized = true;
      return e;
    }
    case Token::LBracket: return array_constructor();
    case Token::LBrace: advance(); return table_constructor(Token::RBrace);
    case Token::Function: advance(); return function_literal(std::nullopt, false);
    case Token::At: advance(); return function_literal(std::nullopt, true);
    case Token::Class: advance(); return class_expression();
    case Token::DoubleColon: {
      advance();
      std::string name = expect_identifier();
      uint32_t root = fs.alloc_reg();
      fs.emit(Opcode::LOAD_ROOT, root);
      return fs.member(root, fs.string_literal(name));
    }
    default: fail("expression expected");
  }
}

Expr Parser::array_constructor() {
  FunctionState& fs = *fs_;
  advance();  // [
  uint32_t array = fs.alloc_reg();
  uint32_t create = fs.emit(Opcode::NEW_ARRAY, array);
  uint32_t count = 0;
  while (lex_.token != Token::RBracket) {
    Expr element = expression();
    uint32_t r = fs.to_any_reg(element);
    fs.emit(Opcode::APPEND, array, r);
    fs.drop_temporaries_from(array + 1);
    ++count;
    if (lex_.token == Token::Comma) advance();
  }
  advance();
  fs.at(create).x = std::min<uint32_t>(count, kMaxSizeHint);
  return Expr::in_register(Expr::Kind::Temp, array);
}

Expr Parser::table_constructor(Token terminator) {
  FunctionState& fs = *fs_;
  uint32_t table = fs.alloc_reg();
  uint32_t create = fs.emit(Opcode::NEW_TABLE, table);
  uint32_t count = 0;
  while (lex_.token != terminator) {
    if (lex_.token == Token::Function) {
      advance();
      std::string name = expect_member_name();
      Expr f = function_literal(name, false);
      uint32_t v = fs.to_any_reg(f);
      fs.emit_newslot_k(table, v, fs.string_literal(name));
    } else if (lex_.token == Token::LBracket) {
      advance();
      Expr key = expression();
      uint32_t k = fs.to_next_reg(key);
      expect(Token::RBracket);
      expect(Token::Assign);
      Expr value = expression();
      uint32_t v = fs.to_any_reg(value);
      fs.emit(Opcode::NEWSLOT, table, k, v);
    } else {
      std::string name;
      if (lex_.token == Token::String) {
        name = lex_.text;
        advance();
        expect(Token::Colon);
      } else {
        name = expect_member_name();
        expect(Token::Assign);
      }
      Expr value = expression();
      uint32_t v = fs.to_any_reg(value);
      fs.emit_newslot_k(table, v, fs.string_literal(name));
    }
    fs.drop_temporaries_from(table + 1);
    ++count;
    if (lex_.token == Token::Comma) advance();
  }
  advance();
  fs.at(create).x = std::min<uint32_t>(count, kMaxSizeHint);
  return Expr::in_register(Expr::Kind::Temp, table);
}

Expr Parser::class_expression() {
  FunctionState& fs = *fs_;
  uint32_t base = kNoRegister;
  uint32_t attributes = kNoRegister;
  if (lex_.token == Token::Extends) {
    advance();
    Expr b = expression();  // any value; the class instruction refuses what is not a class
    base = fs.to_next_reg(b);
  }
  if (lex_.token == Token::AttrOpen) {
    advance();
    Expr a = table_constructor(Token::AttrClose);
    attributes = fs.to_next_reg(a);
  }
  expect(Token::LBrace);
  uint32_t cls = fs.alloc_reg();
  fs.emit(Opcode::CLASS, cls, base, attributes);
  while (lex_.token != Token::RBrace) {
    uint32_t member_attributes = kNoRegister;
    if (lex_.token == Token::AttrOpen) {
      advance();
      Expr a = table_constructor(Token::AttrClose);
      member_attributes = fs.to_next_reg(a);
    }
    bool is_static = false;
    if (lex_.token == Token::Static) {
      advance();
      is_static = true;
    }
    uint32_t key = 0;
    Expr value;
    if (lex_.token == Token::Function || lex_.token == Token::Constructor) {
      std::string name = "constructor";
      if (lex_.token == Token::Function) {
        advance();
        name = expect_member_name();
      } else {
        advance();
      }
      key = fs.alloc_reg();
      fs.emit(Opcode::LOAD_LITERAL, key, 0, 0, fs.string_literal(name));
      value = function_literal(name, false);
    } else if (lex_.token == Token::LBracket) {
      advance();
      Expr k = expression();
      key = fs.to_next_reg(k);
      expect(Token::RBracket);
      expect(Token::Assign);
      value = expression();
    } else if (lex_.token == Token::Identifier) {
      std::string name = lex_.text;
      advance();
      key = fs.alloc_reg();
      fs.emit(Opcode::LOAD_LITERAL, key, 0, 0, fs.string_literal(name));
      expect(Token::Assign);
      value = expression();
    } else {
      fail("expected 'IDENTIFIER'");
    }
    uint32_t v = fs.to_any_reg(value);
    uint32_t flags = member_attributes | (is_static ? kMemberStaticFlag : 0);
    fs.emit(Opcode::NEWMEMBER, cls, key, v, flags);
    fs.drop_temporaries_from(cls + 1);
    if (lex_.token == Token::Semicolon) advance();
  }
  advance();
  return Expr::in_register(Expr::Kind::Temp, cls);
}

}  // namespace sqc
