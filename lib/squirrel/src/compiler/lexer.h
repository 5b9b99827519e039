#pragma once

// Squirrel 3.0 tokenizer. Produces one token at a time with its position and whether a line
// break came before it (statement termination depends on that). A zero byte ends the source.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sqc {

enum class Token : uint8_t {
  EndOfSource,
  Identifier,
  Integer,  // integer literal or character constant: int_value
  Float,    // float_value
  String,   // string or verbatim string: text
  // keywords
  Base,
  Break,
  Case,
  Catch,
  Class,
  Clone,
  Continue,
  Const,
  Default,
  Delete,
  Do,
  Else,
  Enum,
  Extends,
  For,
  Foreach,
  Function,
  If,
  In,
  Local,
  Null,
  Resume,
  Return,
  Switch,
  This,
  Throw,
  Try,
  Typeof,
  While,
  Yield,
  Constructor,
  Instanceof,
  True,
  False,
  Static,
  // multi-character operators
  Equal,
  NotEqual,
  LessEqual,
  GreaterEqual,
  ThreeWay,
  And,
  Or,
  PlusPlus,
  MinusMinus,
  PlusEq,
  MinusEq,
  MulEq,
  DivEq,
  ModEq,
  ShiftLeft,
  ShiftRight,
  UShiftRight,
  NewSlot,
  DoubleColon,
  Ellipsis,
  AttrOpen,
  AttrClose,
  // single characters
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Less,
  Greater,
  Assign,
  Not,
  Tilde,
  Ampersand,
  Pipe,
  Caret,
  Question,
  Colon,
  Comma,
  Semicolon,
  Dot,
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  At,
  Stray,  // a character that starts no token: the parser reports it as it reports any misplaced token
};

// How a token is named in "expected 'X'" messages.
const char* token_text(Token t);

// Raised for lexical and syntax errors; compile() turns it into a CompileError.
struct CompileFailure {
  std::string message;
  int line;
  int column;
};

class Lexer {
 public:
  Lexer(const char* source, size_t length);

  // Reads the next token into the public fields below; throws CompileFailure on a lexical error.
  void next();

  Token token = Token::EndOfSource;
  std::string text;  // Identifier name or String contents
  int32_t int_value = 0;
  float float_value = 0.0f;
  bool newline_before = false;  // a line break (outside block comments) precedes this token
  int line = 1;                 // line of the token's first character
  int end_column = 0;           // 1-based column just past the token
  int previous_line = 1;        // line where the previous token ended

  // Lexical error at the read position.
  [[noreturn]] void fail(const std::string& message) const;
  // Syntax error at the current token: its line, the column just past it.
  [[noreturn]] void fail_at_token(const std::string& message) const {
    throw CompileFailure{message, line, end_column};
  }

 private:
  int peek(size_t ahead = 0) const;
  int advance();
  void skip_block_comment();
  void skip_line();
  void read_number();
  void read_string(char quote, bool verbatim);
  int read_escape();
  void read_word();

  const char* src_;
  size_t length_;
  size_t pos_ = 0;
  int cur_line_ = 1;
  int cur_column_ = 1;  // column of src_[pos_]
};

}  // namespace sqc
