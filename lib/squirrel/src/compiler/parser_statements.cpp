// Statements: each parses its syntax and emits its code; temporaries end with the statement.

#include "parser.h"

#include <utility>

namespace sqc {

void Parser::statement() {
  DepthGuard guard(*this);
  FunctionState& fs = *fs_;
  if (options_.debug_info && lex_.line != fs.last_line_event) {
    fs.last_line_event = lex_.line;
    fs.emit(Opcode::LINE, 0, 0, 0, static_cast<uint32_t>(lex_.line));
  }
  switch (lex_.token) {
    case Token::Semicolon: advance(); break;
    case Token::LBrace: block(); break;
    case Token::If: if_statement(); break;
    case Token::While: while_statement(); break;
    case Token::Do: do_while_statement(); break;
    case Token::For: for_statement(); break;
    case Token::Foreach: foreach_statement(); break;
    case Token::Switch: switch_statement(); break;
    case Token::Local: local_statement(); break;
    case Token::Return: return_statement(); break;
    case Token::Yield: yield_statement(); break;
    case Token::Break: break_continue_statement(true); break;
    case Token::Continue: break_continue_statement(false); break;
    case Token::Function: function_statement(); break;
    case Token::Class: class_statement(); break;
    case Token::Const: const_statement(); break;
    case Token::Enum: enum_statement(); break;
    case Token::Try: try_statement(); break;
    case Token::Throw: throw_statement(); break;
    default: expression_statement(); break;
  }
  fs_->reset_temporaries();
}

// At the end of input the next statement finds no expression ("expression expected"), as in a block.
void Parser::statements_until_block_end() {
  while (lex_.token != Token::RBrace && lex_.token != Token::Case && lex_.token != Token::Default) {
    statement();
    if (previous_token_ != Token::RBrace && previous_token_ != Token::Semicolon) {
      optional_semicolon();
    }
  }
}

void Parser::close_scope(size_t local_count) {
  int captured = fs_->end_locals(local_count);
  if (captured >= 0) fs_->emit(Opcode::CLOSE, static_cast<uint32_t>(captured));
}

void Parser::block() {
  size_t count = fs_->local_count();
  advance();  // {
  // At the end of input the next statement finds no expression; a `case` or `default` (of no
  // switch) ends the block without its `}`.
  statements_until_block_end();
  expect(Token::RBrace);
  close_scope(count);
}

void Parser::scoped_statement() {
  size_t count = fs_->local_count();
  statement();
  close_scope(count);
}

void Parser::if_statement() {
  // `else if` chains are handled in this loop rather than by recursion, so long chains do not
  // count against the nesting limit.
  std::vector<uint32_t> end_jumps;
  for (;;) {
    advance();  // if
    expect(Token::LParen);
    Expr cond = comma_expression();
    expect(Token::RParen);
    auto false_jumps = jump_if(std::move(cond), false);
    fs_->reset_temporaries();
    scoped_statement();
    if (lex_.token == Token::Semicolon) {
      // `if (c) a; else b;`: the `;` ends the then-statement when an else follows.
      Lexer saved = lex_;
      Token saved_previous = previous_token_;
      advance();
      if (lex_.token != Token::Else) {
        lex_ = saved;
        previous_token_ = saved_previous;
      }
    }
    if (lex_.token != Token::Else) {
      fs_->patch_to_here(false_jumps);
      break;
    }
    end_jumps.push_back(fs_->emit_jump(Opcode::JMP));
    fs_->patch_to_here(false_jumps);
    advance();  // else
    if (lex_.token != Token::If) {
      scoped_statement();
      break;
    }
  }
  fs_->patch_to_here(end_jumps);
}

void Parser::loop_body() {
  FunctionState& fs = *fs_;
  BreakTarget target;
  target.is_loop = true;
  target.local_count = fs.local_count();
  target.trap_depth = fs.trap_depth;
  fs.break_targets.push_back(std::move(target));
  ++fs.loop_depth;
  scoped_statement();
  --fs.loop_depth;
  fs.patch_to_here(fs.break_targets.back().continue_jumps);
}

void Parser::end_breakable() {
  FunctionState& fs = *fs_;
  fs.patch_to_here(fs.break_targets.back().break_jumps);
  fs.break_targets.pop_back();
}

namespace {
// Re-emits a cut condition block and points its jumps at `target`.
void paste_condition(FunctionState& fs, const FunctionState::CodeBlock& block, uint32_t block_start,
                     const std::vector<uint32_t>& jumps, uint32_t target) {
  uint32_t base = fs.pc();
  fs.paste_code(block);
  for (uint32_t j : jumps) fs.patch_jump(base + (j - block_start), target);
}
}  // namespace

void Parser::while_statement() {
  FunctionState& fs = *fs_;
  advance();
  expect(Token::LParen);
  uint32_t cond_start = fs.label();
  ++fs.loop_depth;
  Expr cond = comma_expression();
  expect(Token::RParen);
  auto true_jumps = jump_if(std::move(cond), true);
  --fs.loop_depth;
  auto cond_block = fs.cut_code(cond_start);
  fs.reset_temporaries();

  uint32_t entry = fs.emit_jump(Opcode::JMP);
  uint32_t body = fs.label();
  loop_body();
  fs.patch_to_here(entry);
  paste_condition(fs, cond_block, cond_start, true_jumps, body);
  end_breakable();
}

void Parser::do_while_statement() {
  FunctionState& fs = *fs_;
  advance();
  uint32_t body = fs.label();
  loop_body();
  expect(Token::While);
  expect(Token::LParen);
  ++fs.loop_depth;
  Expr cond = comma_expression();
  expect(Token::RParen);
  for (uint32_t j : jump_if(std::move(cond), true)) fs.patch_jump(j, body);
  --fs.loop_depth;
  end_breakable();
}

void Parser::for_statement() {
  FunctionState& fs = *fs_;
  advance();
  expect(Token::LParen);
  size_t scope = fs.local_count();
  if (lex_.token == Token::Local) {
    local_statement();
  } else if (lex_.token != Token::Semicolon) {
    discard(comma_expression());
  }
  expect(Token::Semicolon);
  fs.reset_temporaries();

  // Condition and increment are emitted after the body; cut them out and paste them back.
  uint32_t cond_start = fs.label();
  bool has_cond = lex_.token != Token::Semicolon;
  std::vector<uint32_t> true_jumps;
  // A fused loop needs `counter CMP limit` with the counter a local and the limit a local or a
  // numeric constant, and an increment of the counter by a small constant.
  bool fusable = false;
  Instruction compare{};
  Instruction limit_load{};
  bool limit_is_constant = false;
  if (has_cond) {
    Expr cond = comma_expression();
    if (cond.kind == Expr::Kind::Relocatable && cond.pc + 1 == fs.pc()) {
      compare = fs.at(cond.pc);
      bool relational = compare.op == Opcode::LT || compare.op == Opcode::LE || compare.op == Opcode::GT ||
                        compare.op == Opcode::GE;
      if (relational && compare.b < fs.local_count()) {
        if (compare.c < fs.local_count() || fs.is_constant_register(compare.c)) {
          fusable = true;
        } else if (cond.pc >= cond_start + 1) {
          limit_load = fs.at(cond.pc - 1);
          limit_is_constant = (limit_load.op == Opcode::LOAD_INT || limit_load.op == Opcode::LOAD_FLOAT) &&
                              limit_load.a == compare.c && cond.pc - 1 == cond_start;
          fusable = limit_is_constant;
        }
      }
    }
    true_jumps = jump_if(std::move(cond), true);
  }
  expect(Token::Semicolon);
  auto cond_block = fs.cut_code(cond_start);
  fs.reset_temporaries();

  uint32_t incr_start = fs.label();
  if (lex_.token != Token::RParen) discard(comma_expression());
  expect(Token::RParen);
  auto incr_block = fs.cut_code(incr_start);
  fs.reset_temporaries();

  int step = 0;
  if (fusable && incr_block.code.size() == 1) {
    const Instruction& inc = incr_block.code[0];
    bool counts =
        (inc.op == Opcode::ADDI || inc.op == Opcode::SUBI) && inc.a == compare.b && inc.b == compare.b;
    int64_t amount = inc.op == Opcode::SUBI ? -static_cast<int64_t>(inc.sx()) : inc.sx();
    if (counts && amount >= -128 && amount <= 127 && amount != 0) step = static_cast<int>(amount);
  }

  if (step != 0) {
    uint32_t counter = compare.b;
    uint32_t limit = compare.c;
    if (limit_is_constant) {
      limit = fs.declare_local("@limit");
      limit_load.a = static_cast<uint8_t>(limit);
      fs.emit(limit_load.op, limit, 0, 0, limit_load.x);
    }
    Opcode jump_op = Opcode::JLT, loop_op = Opcode::FORINCR_JLT;
    switch (compare.op) {
      case Opcode::LT: break;
      case Opcode::LE:
        jump_op = Opcode::JLE;
        loop_op = Opcode::FORINCR_JLE;
        break;
      case Opcode::GT:
        jump_op = Opcode::JGT;
        loop_op = Opcode::FORINCR_JGT;
        break;
      default:
        jump_op = Opcode::JGE;
        loop_op = Opcode::FORINCR_JGE;
        break;
    }
    uint32_t exit = fs.emit_jump(jump_op, counter, limit, 0);
    uint32_t body = fs.label();
    loop_body();
    uint32_t back = fs.emit(loop_op, counter, limit, static_cast<uint8_t>(static_cast<int8_t>(step)));
    fs.patch_jump(back, body);
    fs.patch_to_here(exit);
  } else {
    uint32_t entry = fs.emit_jump(Opcode::JMP);
    uint32_t body = fs.label();
    loop_body();
    fs.paste_code(incr_block);
    fs.patch_to_here(entry);
    if (has_cond) {
      paste_condition(fs, cond_block, cond_start, true_jumps, body);
    } else {
      fs.patch_jump(fs.emit_jump(Opcode::JMP), body);
    }
  }
  end_breakable();
  close_scope(scope);
}

void Parser::foreach_statement() {
  FunctionState& fs = *fs_;
  advance();
  expect(Token::LParen);
  std::string key_name = "@key";
  std::string value_name = expect_identifier();
  if (lex_.token == Token::Comma) {
    advance();
    key_name = value_name;
    value_name = expect_identifier();
  }
  expect(Token::In);
  Expr container = comma_expression();
  expect(Token::RParen);
  size_t scope = fs.local_count();
  uint32_t base = static_cast<uint32_t>(scope);
  fs.to_exact_reg(container, base);
  fs.declare_local("@container");
  fs.declare_local("@iterator");
  fs.declare_local(key_name);
  fs.declare_local(value_name);
  uint32_t prep = fs.emit_jump(Opcode::FOREACH_PREP, base);
  uint32_t body = fs.label();
  loop_body();
  fs.patch_to_here(prep);
  fs.patch_jump(fs.emit_jump(Opcode::FOREACH_NEXT, base), body);
  end_breakable();
  close_scope(scope);
}

void Parser::switch_statement() {
  FunctionState& fs = *fs_;
  advance();
  expect(Token::LParen);
  Expr subject = comma_expression();
  expect(Token::RParen);
  expect(Token::LBrace);
  size_t scope = fs.local_count();
  uint32_t subject_reg = static_cast<uint32_t>(scope);
  fs.to_exact_reg(subject, subject_reg);
  fs.declare_local("@switch");

  BreakTarget target;
  target.local_count = fs.local_count();
  target.trap_depth = fs.trap_depth;
  fs.break_targets.push_back(std::move(target));

  std::vector<uint32_t> next_test;     // failed tests go to the next case test
  std::vector<uint32_t> fall_through;  // the end of a body enters the next body
  while (lex_.token == Token::Case) {
    advance();
    fs.patch_to_here(next_test);
    next_test.clear();
    Expr value = expression();
    uint32_t r = fs.to_any_reg(value);
    expect(Token::Colon);
    next_test.push_back(fs.emit_jump(Opcode::JEQ, subject_reg, r, 0));
    fs.reset_temporaries();
    fs.patch_to_here(fall_through);
    fall_through.clear();
    size_t count = fs.local_count();
    statements_until_block_end();
    close_scope(count);
    fall_through.push_back(fs.emit_jump(Opcode::JMP));
  }
  if (lex_.token == Token::Default) {
    advance();
    expect(Token::Colon);
    fs.patch_to_here(next_test);
    fs.patch_to_here(fall_through);
    next_test.clear();
    fall_through.clear();
    size_t count = fs.local_count();
    statements_until_block_end();
    close_scope(count);
  }
  expect(Token::RBrace);
  fs.patch_to_here(next_test);
  fs.patch_to_here(fall_through);
  end_breakable();
  close_scope(scope);
}

void Parser::local_statement() {
  FunctionState& fs = *fs_;
  advance();
  if (lex_.token == Token::Function) {
    advance();
    std::string name = expect_identifier();
    Expr f = function_literal(name, false);
    fs.to_exact_reg(f, static_cast<uint32_t>(fs.local_count()));
    fs.declare_local(name);
    return;
  }
  for (;;) {
    std::string name = expect_identifier();
    Expr value = Expr::constant(Literal::null());
    if (lex_.token == Token::Assign) {
      advance();
      value = expression();
    }
    fs.to_exact_reg(value, static_cast<uint32_t>(fs.local_count()));
    fs.declare_local(name);
    if (lex_.token != Token::Comma) break;
    advance();
  }
}

void Parser::return_statement() {
  FunctionState& fs = *fs_;
  advance();
  if (is_end_of_statement()) {
    fs.emit(Opcode::RETURN, kNoRegister);
    return;
  }
  Expr value = comma_expression();
  bool was_call =
      value.kind == Expr::Kind::Relocatable && fs.at(value.pc).op == Opcode::CALL && value.pc + 1 == fs.pc();
  uint32_t r = fs.to_any_reg(value);
  if (was_call && fs.trap_depth == 0 && fs.at(fs.pc() - 1).op == Opcode::CALL && fs.at(fs.pc() - 1).a == r) {
    fs.at(fs.pc() - 1).op = Opcode::TAILCALL;  // reverted to CALL if the function yields
  }
  return_from_ternary_branches(r);
  fs.emit(Opcode::RETURN, r);
}

// `return c ? a : b` compiles as the ternary into r, then RETURN r. Each branch may return by itself
// instead: the true branch's closing JMP (to that RETURN) becomes RETURN r, and a branch that ends by
// copying a register into r returns that register directly (whatever jumps to the copy returns the
// same value). Recursive functions written with a ternary body save two dispatches a call this way.
void Parser::return_from_ternary_branches(uint32_t r) {
  FunctionState& fs = *fs_;
  const TernaryEnd t = last_ternary_;
  last_ternary_ = {};
  if (t.fs != &fs || t.end_pc != fs.pc() || t.reg != r || t.skip_pc == 0) return;
  Instruction& jump = fs.at(t.skip_pc);
  if (jump.op != Opcode::JMP || t.skip_pc + 1 + jump.sx() != fs.pc()) return;
  auto return_copied = [&](uint32_t pc) {
    Instruction& copy = fs.at(pc);
    if (copy.op != Opcode::MOVE || copy.a != r) return false;
    copy = make_instruction(Opcode::RETURN, copy.b);
    return true;
  };
  if (!return_copied(t.skip_pc - 1)) jump = make_instruction(Opcode::RETURN, static_cast<uint8_t>(r));
  if (fs.pc() - 1 > t.skip_pc) return_copied(fs.pc() - 1);
}

void Parser::yield_statement() {
  FunctionState& fs = *fs_;
  advance();
  fs.is_generator = true;
  if (is_end_of_statement()) {
    fs.emit(Opcode::YIELD, kNoRegister);
    return;
  }
  Expr value = comma_expression();
  fs.emit(Opcode::YIELD, fs.to_any_reg(value));
}

void Parser::break_continue_statement(bool is_break) {
  FunctionState& fs = *fs_;
  advance();
  BreakTarget* target = nullptr;
  for (auto it = fs.break_targets.rbegin(); it != fs.break_targets.rend(); ++it) {
    if (is_break || it->is_loop) {
      target = &*it;
      break;
    }
  }
  if (!target) {
    fail(is_break ? "'break' has to be in a loop block" : "'continue' has to be in a loop block");
  }
  if (fs.trap_depth > target->trap_depth) {
    fs.emit(Opcode::POPTRAP, 0, 0, 0, static_cast<uint32_t>(fs.trap_depth - target->trap_depth));
  }
  // Locals of the scopes being left may be captured by closures made later in those scopes.
  if (fs.local_count() > target->local_count) {
    fs.emit(Opcode::CLOSE, static_cast<uint32_t>(target->local_count));
  }
  uint32_t j = fs.emit_jump(Opcode::JMP);
  (is_break ? target->break_jumps : target->continue_jumps).push_back(j);
}

void Parser::function_statement() {
  FunctionState& fs = *fs_;
  advance();
  std::string name = expect_identifier();
  uint32_t obj = 0;  // this
  if (lex_.token == Token::DoubleColon || lex_.token == Token::Dot) {
    // function A::B::f(): A is looked up dynamically (never a local), then each member in turn.
    Expr head = fs.name(fs.string_literal(name));
    obj = fs.to_next_reg(head);
    while (lex_.token == Token::DoubleColon || lex_.token == Token::Dot) {
      advance();
      std::string member = expect_member_name();
      if (lex_.token == Token::DoubleColon || lex_.token == Token::Dot) {
        Expr step = fs.member(obj, fs.string_literal(member));
        obj = fs.to_next_reg(step);
      } else {
        name = member;
      }
    }
  }
  Expr f = function_literal(name, false);
  uint32_t value = fs.to_next_reg(f);
  fs.emit_newslot_k(obj, value, fs.string_literal(name));
}

// `class <target> ...` is `<target> <- class ...`, where the target is anything a new slot can be made
// in: a name (a slot of `this`), `a.b`, `a[k]` or `::name`.
void Parser::class_statement() {
  FunctionState& fs = *fs_;
  advance();
  Expr target = postfix();
  const Expr::Kind kind = target.parenthesized ? Expr::Kind::Temp : target.kind;
  if (kind == Expr::Kind::Local || kind == Expr::Kind::Outer)
    fail("cannot create a class in a local with the syntax(class <local>)");
  if (kind != Expr::Kind::Name && kind != Expr::Kind::Index && kind != Expr::Kind::IndexK)
    fail("invalid class name");
  Expr cls = class_expression();
  uint32_t value = fs.to_any_reg(cls);
  switch (target.kind) {
    case Expr::Kind::Name: fs.emit_newslot_k(0, value, target.index); break;
    case Expr::Kind::Index: fs.emit(Opcode::NEWSLOT, target.obj, target.key, value); break;
    default: fs.emit_newslot_k(target.obj, value, target.index); break;
  }
}

Literal Parser::scalar_literal() {
  Literal value;
  bool negate = false;
  if (lex_.token == Token::Minus) {
    advance();
    negate = true;
  }
  switch (lex_.token) {
    case Token::Integer:
      value = Literal::of_integer(negate ? static_cast<int32_t>(0u - static_cast<uint32_t>(lex_.int_value))
                                         : lex_.int_value);
      break;
    case Token::Float: value = Literal::of_float(negate ? -lex_.float_value : lex_.float_value); break;
    case Token::String:
      if (negate) fail("scalar expected : integer,float or string");
      value = Literal::of_string(lex_.text);
      break;
    default: fail("scalar expected : integer,float or string");
  }
  advance();
  return value;
}

void Parser::const_statement() {
  advance();
  std::string name = expect_identifier();
  expect(Token::Assign);
  Literal value = scalar_literal();
  constants_.define_constant(name, value);
}

void Parser::enum_statement() {
  advance();
  std::string name = expect_identifier();
  expect(Token::LBrace);
  std::vector<std::pair<std::string, Literal>> members;
  int32_t counter = 0;
  while (lex_.token != Token::RBrace) {
    std::string member = expect_identifier();
    Literal value;
    if (lex_.token == Token::Assign) {
      advance();
      value = scalar_literal();
    } else {
      value = Literal::of_integer(counter++);
    }
    members.emplace_back(std::move(member), std::move(value));
    if (lex_.token == Token::Comma) advance();
  }
  advance();
  constants_.define_enum(name, members);
}

void Parser::try_statement() {
  FunctionState& fs = *fs_;
  advance();
  auto exception_reg = static_cast<uint32_t>(fs.local_count());
  uint32_t trap = fs.emit_jump(Opcode::PUSHTRAP, exception_reg);
  ++fs.trap_depth;
  scoped_statement();
  --fs.trap_depth;
  fs.emit(Opcode::POPTRAP, 0, 0, 0, 1);
  uint32_t skip_catch = fs.emit_jump(Opcode::JMP);
  fs.patch_to_here(trap);
  expect(Token::Catch);
  expect(Token::LParen);
  std::string name = expect_identifier();
  expect(Token::RParen);
  size_t count = fs.local_count();
  fs.declare_local(name);
  statement();
  close_scope(count);
  fs.patch_to_here(skip_catch);
}

void Parser::throw_statement() {
  advance();
  Expr value = comma_expression();
  fs_->emit(Opcode::THROW, fs_->to_any_reg(value));
}

void Parser::discard(Expr e) {
  FunctionState& fs = *fs_;
  // `x++` whose value is unused: drop the copy of the old value.
  uint32_t pc = fs.pc();
  if (e.kind == Expr::Kind::Temp && pc >= 2 && fs.can_merge_after(pc - 2)) {
    const Instruction& move = fs.at(pc - 2);
    const Instruction& inc = fs.at(pc - 1);
    if (move.op == Opcode::MOVE && move.a == e.reg && (inc.op == Opcode::ADDI || inc.op == Opcode::SUBI) &&
        inc.a == move.b && inc.b == move.b) {
      fs.at(pc - 2) = inc;
      fs.remove_last_instruction();
      fs.free_reg(e.reg);
      return;
    }
  }
  fs.discharge(e);
  if (e.kind == Expr::Kind::Relocatable) {
    // The value is unused, but the instruction may have effects (calls, _get); park it.
    Expr r = e;
    fs.to_next_reg(r);
    fs.free_expr(r);
  }
  fs.free_expr(e);
}

void Parser::expression_statement() { discard(comma_expression()); }

}  // namespace sqc
