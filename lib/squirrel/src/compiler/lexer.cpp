#include "lexer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sqc {
namespace {

struct Keyword {
  const char* word;
  Token token;
};

constexpr Keyword kKeywords[] = {
    {"base", Token::Base},
    {"break", Token::Break},
    {"case", Token::Case},
    {"catch", Token::Catch},
    {"class", Token::Class},
    {"clone", Token::Clone},
    {"continue", Token::Continue},
    {"const", Token::Const},
    {"default", Token::Default},
    {"delete", Token::Delete},
    {"do", Token::Do},
    {"else", Token::Else},
    {"enum", Token::Enum},
    {"extends", Token::Extends},
    {"for", Token::For},
    {"foreach", Token::Foreach},
    {"function", Token::Function},
    {"if", Token::If},
    {"in", Token::In},
    {"local", Token::Local},
    {"null", Token::Null},
    {"resume", Token::Resume},
    {"return", Token::Return},
    {"switch", Token::Switch},
    {"this", Token::This},
    {"throw", Token::Throw},
    {"try", Token::Try},
    {"typeof", Token::Typeof},
    {"while", Token::While},
    {"yield", Token::Yield},
    {"constructor", Token::Constructor},
    {"instanceof", Token::Instanceof},
    {"true", Token::True},
    {"false", Token::False},
    {"static", Token::Static},
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_word_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_word_char(int c) { return is_word_start(c) || is_digit(c); }
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Operators and punctuation, longer spellings before their prefixes (matching takes the first).
constexpr Keyword kOperators[] = {
    {"<=>", Token::ThreeWay},
    {">>>", Token::UShiftRight},
    {"...", Token::Ellipsis},
    {"==", Token::Equal},
    {"!=", Token::NotEqual},
    {"<=", Token::LessEqual},
    {">=", Token::GreaterEqual},
    {"&&", Token::And},
    {"||", Token::Or},
    {"++", Token::PlusPlus},
    {"--", Token::MinusMinus},
    {"+=", Token::PlusEq},
    {"-=", Token::MinusEq},
    {"*=", Token::MulEq},
    {"/=", Token::DivEq},
    {"%=", Token::ModEq},
    {"<<", Token::ShiftLeft},
    {">>", Token::ShiftRight},
    {"<-", Token::NewSlot},
    {"::", Token::DoubleColon},
    {"</", Token::AttrOpen},
    {"/>", Token::AttrClose},
    {"+", Token::Plus},
    {"-", Token::Minus},
    {"*", Token::Star},
    {"/", Token::Slash},
    {"%", Token::Percent},
    {"<", Token::Less},
    {">", Token::Greater},
    {"=", Token::Assign},
    {"!", Token::Not},
    {"~", Token::Tilde},
    {"&", Token::Ampersand},
    {"|", Token::Pipe},
    {"^", Token::Caret},
    {"?", Token::Question},
    {":", Token::Colon},
    {",", Token::Comma},
    {";", Token::Semicolon},
    {".", Token::Dot},
    {"(", Token::LParen},
    {")", Token::RParen},
    {"[", Token::LBracket},
    {"]", Token::RBracket},
    {"{", Token::LBrace},
    {"}", Token::RBrace},
    {"@", Token::At},
};

}  // namespace

const char* token_text(Token t) {
  switch (t) {
    case Token::EndOfSource: return "EOS";
    case Token::Identifier: return "IDENTIFIER";
    case Token::Integer: return "INTEGER";
    case Token::Float: return "FLOAT";
    case Token::String: return "STRING_LITERAL";
    default: break;
  }
  for (const Keyword& k : kOperators) {
    if (k.token == t) return k.word;
  }
  for (const Keyword& k : kKeywords) {
    if (k.token == t) return k.word;
  }
  return "?";
}

Lexer::Lexer(const char* source, size_t length) : src_(source), length_(length) {
  // A zero byte ends the source, as the end of input does.
  const void* nul = length_ ? std::memchr(src_, 0, length_) : nullptr;
  if (nul) length_ = static_cast<size_t>(static_cast<const char*>(nul) - src_);
}

void Lexer::fail(const std::string& message) const { throw CompileFailure{message, cur_line_, cur_column_}; }

int Lexer::peek(size_t ahead) const {
  size_t p = pos_ + ahead;
  return p < length_ ? static_cast<unsigned char>(src_[p]) : -1;
}

int Lexer::advance() {
  int c = peek();
  if (c < 0) return c;
  ++pos_;
  if (c == '\n') {
    ++cur_line_;
    cur_column_ = 1;
  } else {
    ++cur_column_;
  }
  return c;
}

void Lexer::skip_line() {
  while (peek() >= 0 && peek() != '\n') advance();
}

void Lexer::skip_block_comment() {
  // Line breaks inside a block comment do not end a statement, but they still count as lines.
  advance();
  advance();
  for (;;) {
    int c = peek();
    if (c < 0) fail("missing \"*/\" in comment");
    if (c == '*' && peek(1) == '/') {
      advance();
      advance();
      return;
    }
    advance();
  }
}

void Lexer::next() {
  previous_line = line;
  newline_before = false;
  for (;;) {
    int c = peek();
    if (c == '\n') {
      newline_before = true;
      advance();
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      advance();
    } else if (c == '#' || (c == '/' && peek(1) == '/')) {
      skip_line();
    } else if (c == '/' && peek(1) == '*') {
      skip_block_comment();
    } else {
      break;
    }
  }
  line = cur_line_;
  int c = peek();
  if (c < 0) {
    token = Token::EndOfSource;
  } else if (is_word_start(c)) {
    read_word();
  } else if (is_digit(c)) {
    read_number();
  } else if (c == '"' || c == '\'') {
    read_string(static_cast<char>(c), false);
  } else if (c == '@' && peek(1) == '"') {
    advance();
    read_string('"', true);
  } else {
    const Keyword* match = nullptr;
    for (const Keyword& op : kOperators) {
      size_t n = std::strlen(op.word);
      if (pos_ + n <= length_ && std::memcmp(src_ + pos_, op.word, n) == 0) {
        match = &op;
        break;
      }
    }
    if (match) {
      for (size_t i = std::strlen(match->word); i > 0; --i) advance();
      token = match->token;
    } else {
      advance();
      token = Token::Stray;
    }
  }
  end_column = cur_column_;
}

void Lexer::read_word() {
  text.clear();
  while (is_word_char(peek())) text.push_back(static_cast<char>(advance()));
  token = Token::Identifier;
  for (const Keyword& k : kKeywords) {
    if (text == k.word) {
      token = k.token;
      return;
    }
  }
}

void Lexer::read_number() {
  // Integer literals wrap modulo 2^32 through a 64-bit accumulator, as the reference does.
  int first = advance();
  if (first == '0' && (peek() == 'x' || peek() == 'X')) {
    advance();
    uint32_t value = 0;
    int digits = 0;
    while (is_hex_digit(peek())) {
      if (++digits > 8) fail("too many digits for an Hex number");
      value = value * 16 + static_cast<uint32_t>(hex_value(advance()));
    }
    token = Token::Integer;
    int_value = static_cast<int32_t>(value);
    return;
  }
  if (first == '0' && peek() >= '0' && peek() <= '7' && is_digit(peek(1))) {
    // Octal needs two or more digits after the 0, the first of them octal: "08" and "089" are
    // decimal, "0129" is a bad octal number.
    uint64_t value = 0;
    while (is_digit(peek())) {
      int d = advance();
      if (d > '7') fail("invalid octal number");
      value = value * 8 + static_cast<uint64_t>(d - '0');
    }
    token = Token::Integer;
    int_value = static_cast<int32_t>(static_cast<uint32_t>(value));
    return;
  }
  std::string digits(1, static_cast<char>(first));
  while (is_digit(peek())) digits.push_back(static_cast<char>(advance()));
  bool is_float = false;
  if (peek() == '.') {
    // A number swallows every further dot ("1.5.3" reads as 1.5).
    is_float = true;
    bool second_dot = false;
    while (peek() == '.' || is_digit(peek())) {
      int ch = advance();
      if (ch == '.' && digits.find('.') != std::string::npos) second_dot = true;
      if (!second_dot) digits.push_back(static_cast<char>(ch));
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    digits.push_back(static_cast<char>(advance()));
    if (peek() == '+' || peek() == '-') digits.push_back(static_cast<char>(advance()));
    if (!is_digit(peek())) fail("exponent expected");
    while (is_digit(peek())) digits.push_back(static_cast<char>(advance()));
  }
  if (is_float) {
    token = Token::Float;
    float_value = std::strtof(digits.c_str(), nullptr);
    return;
  }
  uint64_t value = 0;
  for (char d : digits) value = value * 10 + static_cast<uint64_t>(d - '0');
  token = Token::Integer;
  int_value = static_cast<int32_t>(static_cast<uint32_t>(value));
}

int Lexer::read_escape() {
  // The backslash has been consumed.
  int c = peek();
  if (c < 0) fail("unrecognised escaper char");
  advance();
  switch (c) {
    case 't': return '\t';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'v': return '\v';
    case 'f': return '\f';
    case '0': return 0;
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case 'x': {
      // 3.0 reads up to four hex digits; the code is truncated to one byte.
      if (!is_hex_digit(peek())) fail("hexadecimal number expected");
      unsigned value = 0;
      for (int i = 0; i < 4 && is_hex_digit(peek()); ++i) value = value * 16 + hex_value(advance());
      return static_cast<unsigned char>(value & 0xFF);
    }
    default: fail("unrecognised escaper char");
  }
}

void Lexer::read_string(char quote, bool verbatim) {
  advance();  // opening quote
  // A quote that ends the input starts no string at all; one cut off later is unfinished.
  if (peek() < 0) fail("error parsing the string");
  text.clear();
  for (;;) {
    int c = peek();
    if (c < 0) fail("unfinished string");
    if (c == '\n' && !verbatim) fail("newline in a constant");
    advance();
    if (c == quote) {
      if (verbatim && peek() == quote) {
        advance();
        text.push_back(quote);
        continue;
      }
      break;
    }
    if (c == '\\' && !verbatim) {
      text.push_back(static_cast<char>(read_escape()));
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  if (quote == '"') {
    token = Token::String;
    return;
  }
  if (text.empty()) fail("empty constant");
  if (text.size() > 1) fail("constant too long");
  token = Token::Integer;
  int_value = static_cast<signed char>(text[0]);  // character constants are signed chars
}

}  // namespace sqc
