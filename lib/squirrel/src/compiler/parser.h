#pragma once

// Recursive-descent parser for Squirrel 3.0 that generates code while it parses (no AST).
// Expressions come back as Expr descriptors so that a value is placed in a register only once
// its use is known (assignment target, call argument, condition of a fused jump).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler.h"
#include "function_state.h"
#include "lexer.h"

namespace sqc {

class Parser {
 public:
  Parser(Lexer& lexer, std::string source_name, ConstantScope& constants, const CompileOptions& options);
  std::unique_ptr<FunctionPrototype> parse_chunk();

 private:
  // tokens
  void advance();
  void expect(Token t);
  std::string expect_identifier();
  std::string expect_member_name();  // an identifier, or `constructor`, which names a member
  bool is_end_of_statement() const;
  void optional_semicolon();
  [[noreturn]] void fail(const std::string& message) const { lex_.fail_at_token(message); }

  // statements
  void statement();
  void statements_until_block_end();
  void scoped_statement();
  void block();
  void if_statement();
  void while_statement();
  void do_while_statement();
  void for_statement();
  void foreach_statement();
  void switch_statement();
  void local_statement();
  void return_statement();
  void yield_statement();
  void break_continue_statement(bool is_break);
  void function_statement();
  void class_statement();
  void const_statement();
  void enum_statement();
  void try_statement();
  void throw_statement();
  void expression_statement();
  Literal scalar_literal();
  void loop_body();      // a loop's body as a break/continue target; continues land after it
  void end_breakable();  // breaks land here
  void close_scope(size_t local_count);

  // expressions
  Expr comma_expression();
  Expr expression();
  Expr assignment(Expr lhs);
  Expr ternary(Expr cond);
  Expr binary(int min_precedence);
  Expr binary_operation(Token op, Expr left);  // after `left op`: the right operand and the code
  Expr unary();
  Expr postfix();
  Expr primary();
  Expr resolve_name(const std::string& name);
  Expr call(Expr callee);
  Expr increment(Expr target, int delta, bool postfix);
  Expr delete_expression();
  Expr table_constructor(Token terminator);
  Expr array_constructor();
  Expr class_expression();
  Expr function_literal(std::optional<std::string> name, bool lambda);
  void discard(Expr e);
  uint32_t arith(Opcode op, uint32_t dst, uint32_t left, Expr& right);
  // `left + right` where left was computed by the ADD or CONCAT at left_pc: extends that chain
  // into one CONCAT when the order of effects cannot tell; returns its pc or nothing.
  std::optional<uint32_t> extend_concat(uint32_t left_pc, uint32_t left, uint32_t right, bool string_operand);
  std::vector<uint32_t> jump_if(Expr e, bool when_true);

  Lexer& lex_;
  std::string source_name_;
  ConstantScope& constants_;
  const CompileOptions& options_;
  FunctionState* fs_ = nullptr;
  Token previous_token_ = Token::EndOfSource;
  int depth_ = 0;
  uint32_t string_add_pc_ = UINT32_MAX;  // the last ADD with a string literal operand
  // The last ternary expression compiled: its function, the JMP that ends its true branch and the pc
  // just past it, so that `return c ? a : b` can return from each branch.
  struct TernaryEnd {
    const FunctionState* fs = nullptr;
    uint32_t skip_pc = 0, end_pc = 0, reg = 0;
  } last_ternary_;
  // Turns the branch ends of a ternary that was just compiled into register r into returns.
  void return_from_ternary_branches(uint32_t r);
  friend class DepthGuard;
};

// Limits recursion so that deeply nested source fails cleanly instead of exhausting the stack.
class DepthGuard {
 public:
  static constexpr int kMaxDepth = 200;
  explicit DepthGuard(Parser& p) : parser_(p) {
    if (++parser_.depth_ > kMaxDepth) parser_.fail("nesting too deep");
  }
  ~DepthGuard() { --parser_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Parser& parser_;
};

}  // namespace sqc
