// Compile errors: Squirrel's own texts, and where they are reported.

#include <gtest/gtest.h>

#include <string>

#include "compiler/compiler.h"
#include "map_constant_scope.h"

namespace sqc {
namespace {

struct ErrorCase {
  const char* source;
  const char* message;
  int line;    // 0: not checked
  int column;  // 0: not checked
};

const ErrorCase kCases[] = {
    // lexical
    {"local s = \"abc", "unfinished string", 1, 0},
    {"local s = @\"abc", "unfinished string", 1, 0},
    {"local c = 'a", "unfinished string", 1, 0},
    {"local s = \"a\nb\"", "newline in a constant", 1, 0},
    {"local c = ''", "empty constant", 1, 0},
    {"local c = 'ab'", "constant too long", 1, 0},
    {"local s = \"\\q\"", "unrecognised escaper char", 1, 0},
    {"local s = \"\\xZZ\"", "hexadecimal number expected", 1, 0},
    {"/* abc", "missing \"*/\" in comment", 1, 0},
    {"local x = 0x123456789", "too many digits for an Hex number", 1, 0},
    {"local x = 019", "invalid octal number", 1, 0},
    {"local x = 1e", "exponent expected", 1, 0},
    // expressions
    {"local a = 1\nlocal b = );", "expression expected", 2, 12},
    {"}", "expression expected", 1, 0},
    {"local a = 1 * * 2", "expression expected", 1, 0},
    {"else {}", "expression expected", 1, 0},
    {"case 1:", "expression expected", 1, 0},
    {"throw;", "expression expected", 1, 0},
    {"return .5", "expression expected", 1, 0},
    {"local a = [1,,2]", "expression expected", 1, 0},
    {"local a = /* x /* y */ z */ 1", "expression expected", 1, 0},
    {"print(1,)", "expression expected, found ')'", 1, 0},
    {"local a = 1 local b = 2", "end of statement expected (; or lf)", 1, 0},
    {"a b", "end of statement expected (; or lf)", 1, 0},
    {"return 12abc", "end of statement expected (; or lf)", 1, 0},
    {"const K = 1 + 1", "end of statement expected (; or lf)", 1, 0},
    {"local a = 1 /* x\n y */ local b = 2", "end of statement expected (; or lf)", 2, 0},
    {"switch (1) { case 1: r = 1 case 2: r = 2 }", "end of statement expected (; or lf)", 1, 0},
    {"local = 5", "expected 'IDENTIFIER'", 1, 0},
    {"local if = 5", "expected 'IDENTIFIER'", 1, 0},
    {"function f(1) {}", "expected 'IDENTIFIER'", 1, 0},
    {"t.;", "expected 'IDENTIFIER'", 1, 0},
    {"local t = {a = 1; b = 2}", "expected 'IDENTIFIER'", 1, 0},
    {"local t = {1: 2}", "expected 'IDENTIFIER'", 1, 0},
    {"class A { x = 1, y = 2 }", "expected 'IDENTIFIER'", 1, 0},
    {"class A { 5 }", "expected 'IDENTIFIER'", 1, 0},
    {"try {} catch (1) {}", "expected 'IDENTIFIER'", 1, 0},
    {"if 1 {}", "expected '('", 1, 0},
    {"local f = @ x x", "expected '('", 1, 0},
    {"function f(..., a) {}", "expected ')'", 1, 0},
    {"function f(a = 1, b) {}", "expected '='", 1, 0},
    {"for (local i = 0) {}", "expected ';'", 1, 0},
    {"foreach (a b) {}", "expected 'in'", 1, 0},
    {"switch (1) case 1:", "expected '{'", 1, 0},
    {"class A extends {}", "expected '{'", 1, 0},
    {"enum E a", "expected '{'", 1, 0},
    {"switch (1) { default: break\n default: break }", "expected '}'", 2, 0},
    {"switch (1) { default: break\n case 1: break }", "expected '}'", 2, 0},
    {"local a = 1 ? 2", "expected ':'", 1, 0},
    {"try {}", "expected 'catch'", 1, 0},
    {"local i = 0; do i++; while (i < 3)", "expected 'while'", 1, 0},
    {"do { i++ }; while (c)", "expected 'while'", 1, 0},
    // statements and targets
    {"break", "'break' has to be in a loop block", 1, 0},
    {"continue", "'continue' has to be in a loop block", 1, 0},
    {"switch (1) { case 1: continue }", "'continue' has to be in a loop block", 1, 0},
    {"while (1) { local f = function() { break } }", "'break' has to be in a loop block", 1, 0},
    {"f() = 1", "can't assign expression", 1, 0},
    {"1 = 1", "can't assign expression", 1, 0},
    {"const K = 1; K = 2", "can't assign expression", 1, 0},
    {"local a; a <- 1", "can't 'create' a local slot", 1, 0},
    {"local a = 1; delete a", "cannot delete an (outer) local", 1, 0},
    {"base = 1", "'base' cannot be modified", 1, 0},
    {"const K = [1]", "scalar expected : integer,float or string", 1, 0},
    {"const K = null", "scalar expected : integer,float or string", 1, 0},
    {"const K = true", "scalar expected : integer,float or string", 1, 0},
    {"enum E { a = [1] }", "scalar expected : integer,float or string", 1, 0},
    {"enum E7 { a }\nlocal x = E7.zz", "invalid constant [E7.zz]", 2, 0},
    {"enum E8 { a }\nlocal x = E8", "expected '.'", 2, 0},
    {"function f(a = 1, ...) {}",
     "function with default parameters cannot have variable number of parameters", 1, 0},
    {"local t = {}\nlocal a = t\n[1]", "cannot brake deref/or comma needed after [exp]=exp slot declaration",
     3, 0},
};

TEST(CompileErrors, ReportSquirrelTextAndPosition) {
  for (const ErrorCase& c : kCases) {
    testing::MapConstantScope scope;
    std::string src = c.source;
    CompileResult r = compile(src.data(), src.size(), "case", scope);
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_EQ(r.error.message, c.message) << c.source;
    if (c.line) {
      EXPECT_EQ(r.error.line, c.line) << c.source;
    }
    if (c.column) {
      EXPECT_EQ(r.error.column, c.column) << c.source;
    }
  }
}

// Forms the reference accepts although they look suspicious.
TEST(CompileErrors, AcceptedQuirks) {
  const char* accepted[] = {
      "local a = 1; local a = 2; return a",
      "function f(a, a) {}",
      "class A { constructor() {} constructor() {} }",
      "yield 1",
      "this = 5",
      "return 1.5.3",
      "if (0) r = 1; else r = 2;",
      "local i = 0; do i++\nwhile (i < 3)",
      "local t = {a = 1 b = 2,}",
      "local a = [1 2 3,]",
      "local f = @(x) x, y = 5",
      "local a = 1\n-2",
      "local t = {}\nt\n.k <- 1",
      "function g() {}\ng\n(3)",
      "local x = 1 // comment \\\nx = 5",
      "#!/usr/bin/sq\nreturn 1",
      "switch (1) {}",
      "local v = vargv",
      "local t = {\"id\": 1, \"tags\": [\"a\", \"b\"]}",
      "local E = 1; enum E2 { a = -3, b }",
      "local s = @\"a \"\"q\"\" \\n\nline\"",
  };
  for (const char* src : accepted) {
    testing::MapConstantScope scope;
    std::string s = src;
    CompileResult r = compile(s.data(), s.size(), "ok", scope);
    EXPECT_TRUE(r.ok()) << src << " -> " << r.error.message;
  }
}

TEST(CompileErrors, NulByteEndsTheSource) {
  testing::MapConstantScope scope;
  std::string src("return 1;\0 garbage(", 19);
  EXPECT_TRUE(compile(src.data(), src.size(), "nul", scope).ok());
}

TEST(CompileErrors, DeepNestingFailsCleanly) {
  testing::MapConstantScope scope;
  for (std::string open : {"(", "[", "{", "-", "!"}) {
    std::string src = "local x = ";
    std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{" ? "}" : "";
    for (int i = 0; i < 100000; ++i) src += open == "{" ? "{a=" : open;
    src += "1";
    for (int i = 0; i < 100000; ++i) src += close;
    CompileResult r = compile(src.data(), src.size(), "deep", scope);
    ASSERT_FALSE(r.ok()) << open;
    EXPECT_EQ(r.error.message, "nesting too deep") << open;
  }
  std::string blocks(50000, '{');
  CompileResult r = compile(blocks.data(), blocks.size(), "deep", scope);
  EXPECT_FALSE(r.ok());
}

TEST(CompileErrors, LongChainsAreNotNesting) {
  testing::MapConstantScope scope;
  std::string src = "local x = 3, r = 0\nif (x == 0) r = 0\n";
  for (int i = 1; i < 1000; ++i)
    src += "else if (x == " + std::to_string(i) + ") r = " + std::to_string(i) + "\n";
  src += "else r = -1\n";
  for (const char* op : {" && ", " || ", " + ", " in "}) {
    src += "r = x";
    for (int i = 0; i < 2000; ++i) src += std::string(op) + "x";
    src += "\n";
  }
  CompileResult r = compile(src.data(), src.size(), "chain", scope);
  EXPECT_TRUE(r.ok()) << r.error.message;
}

TEST(CompileErrors, TooManyLocals) {
  testing::MapConstantScope scope;
  std::string src;
  for (int i = 0; i < 300; ++i) src += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  CompileResult r = compile(src.data(), src.size(), "locals", scope);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.message, "internal compiler error: too many locals");
}

}  // namespace
}  // namespace sqc
