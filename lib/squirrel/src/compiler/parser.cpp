#include "parser.h"

#include <utility>

namespace sqc {

Parser::Parser(Lexer& lexer, std::string source_name, ConstantScope& constants, const CompileOptions& options)
    : lex_(lexer), source_name_(std::move(source_name)), constants_(constants), options_(options) {}

// ---------------------------------------------------------------------------------------------
// Tokens

void Parser::advance() {
  previous_token_ = lex_.token;
  lex_.next();
}

void Parser::expect(Token t) {
  if (lex_.token != t) fail(std::string("expected '") + token_text(t) + "'");
  advance();
}

std::string Parser::expect_identifier() {
  if (lex_.token != Token::Identifier) fail("expected 'IDENTIFIER'");
  std::string name = lex_.text;
  advance();
  return name;
}

std::string Parser::expect_member_name() {
  if (lex_.token == Token::Constructor) {
    std::string name = lex_.text;
    advance();
    return name;
  }
  return expect_identifier();
}

bool Parser::is_end_of_statement() const {
  return lex_.newline_before || lex_.token == Token::EndOfSource || lex_.token == Token::RBrace ||
         lex_.token == Token::Semicolon;
}

void Parser::optional_semicolon() {
  if (lex_.token == Token::Semicolon) {
    advance();
    return;
  }
  if (!is_end_of_statement()) fail("end of statement expected (; or lf)");
}

// ---------------------------------------------------------------------------------------------
// Functions

std::unique_ptr<FunctionPrototype> Parser::parse_chunk() {
  FunctionState chunk(nullptr, lex_, source_name_);
  fs_ = &chunk;
  auto& proto = chunk.proto();
  proto.name = "main";
  proto.parameter_names = {"this"};
  proto.varargs = true;
  chunk.declare_local("this");
  chunk.declare_local("vargv");
  advance();
  while (lex_.token != Token::EndOfSource) {
    statement();
    if (previous_token_ != Token::RBrace && previous_token_ != Token::Semicolon) {
      optional_semicolon();
    }
  }
  chunk.emit(Opcode::RETURN, kNoRegister);
  auto result = chunk.finish();
  fs_ = nullptr;
  return result;
}

Expr Parser::function_literal(std::optional<std::string> name, bool lambda) {
  DepthGuard guard(*this);
  FunctionState& parent = *fs_;
  expect(Token::LParen);
  std::vector<std::string> params;
  bool varargs = false;
  uint32_t defaults = 0;
  uint32_t first_default = 0;
  while (lex_.token != Token::RParen) {
    if (lex_.token == Token::Ellipsis) {
      advance();
      varargs = true;
      if (lex_.token != Token::RParen) fail("expected ')'");
      break;
    }
    params.push_back(expect_identifier());
    if (lex_.token == Token::Assign) {
      advance();
      Expr value = expression();  // evaluated by the enclosing function when the closure is made
      if (defaults == 0) first_default = parent.free_reg_top();
      parent.to_exact_reg(value, first_default + defaults);
      ++defaults;
    } else if (defaults > 0) {
      fail("expected '='");
    }
    if (lex_.token == Token::Comma) {
      advance();
    } else if (lex_.token != Token::RParen) {
      fail("expected ')' or ','");
    }
  }
  advance();
  if (varargs && defaults > 0) {
    fail("function with default parameters cannot have variable number of parameters");
  }

  FunctionState child(&parent, lex_, source_name_);
  auto& proto = child.proto();
  proto.name = std::move(name);
  proto.parameter_names.push_back("this");
  for (auto& p : params) proto.parameter_names.push_back(p);
  proto.varargs = varargs;
  proto.default_param_count = defaults;
  for (auto& p : proto.parameter_names) child.declare_local(p);
  if (varargs) child.declare_local("vargv");

  fs_ = &child;
  if (lambda) {
    Expr body = expression();
    uint32_t r = child.to_any_reg(body);
    child.emit(Opcode::RETURN, r);
  } else {
    statement();
  }
  child.emit(Opcode::RETURN, kNoRegister);
  if (child.is_generator) {
    // A generator keeps its frame, so a tail call would be wrong: make them ordinary calls.
    for (auto& ins : proto.code) {
      if (ins.op == Opcode::TAILCALL) ins.op = Opcode::CALL;
    }
  }
  auto finished = child.finish();
  fs_ = &parent;

  auto& functions = parent.proto().functions;
  auto index = static_cast<uint32_t>(functions.size());
  functions.push_back(std::move(finished));
  if (defaults > 0) parent.drop_temporaries_from(first_default);
  return Expr::relocatable(parent.emit(Opcode::CLOSURE, 0, first_default, 0, index));
}

}  // namespace sqc
