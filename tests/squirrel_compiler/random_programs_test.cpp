// Differential test of the code generator: random integer expressions (precedence, short-circuit
// operators, conditionals, wrap-around, fused compare-and-jumps, constant registers in loops) are
// compiled and run by the VM, and every value must equal the one computed here in C++.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "squirrel.h"
#include "support/script_runner.h"

namespace {

using vemra::testing::RunScript;
using vemra::testing::ScriptRun;

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

struct Generated {
  std::string text;
  int32_t value;
};

class ExpressionGenerator {
 public:
  ExpressionGenerator(uint32_t seed, const int32_t (&vars)[3]) : rng_(seed), vars_(vars) {}

  Generated expr(int depth) {
    if (depth <= 0 || pick(10) < 2) return leaf();
    int kind = pick(100);
    if (kind < 45) return binary(depth);
    if (kind < 55) {
      Generated a = expr(depth - 1);
      return {"-(" + a.text + ")", wrap(-static_cast<int64_t>(a.value))};
    }
    if (kind < 62) {
      Generated a = expr(depth - 1);
      return {"~" + paren(a.text), ~a.value};
    }
    if (kind < 78) return conditional(depth);
    Generated a = expr(depth - 1), b = expr(depth - 1);
    if (kind < 89) return {"(" + a.text + " && " + b.text + ")", a.value ? b.value : a.value};
    return {"(" + a.text + " || " + b.text + ")", a.value ? a.value : b.value};
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  static std::string paren(const std::string& s) { return "(" + s + ")"; }

  Generated leaf() {
    if (pick(2)) {
      int v = pick(601) - 300;
      return {v < 0 ? paren(std::to_string(v)) : std::to_string(v), v};
    }
    int i = pick(3);
    return {std::string(1, static_cast<char>('a' + i)), vars_[i]};
  }

  Generated binary(int depth) {
    static const char* const kOps[] = {"+", "-", "*", "&", "|", "^", "<<", ">>", ">>>", "/", "%"};
    std::string op = kOps[pick(11)];
    Generated a = expr(depth - 1), b = expr(depth - 1);
    int64_t x = a.value, y = b.value;
    uint32_t count = static_cast<uint32_t>(b.value) & 31;
    if ((op == "/" || op == "%") && (y == 0 || (x == INT32_MIN && y == -1))) op = "+";
    int32_t v = 0;
    if (op == "+") v = wrap(x + y);
    if (op == "-") v = wrap(x - y);
    if (op == "*") v = wrap(x * y);
    if (op == "&") v = a.value & b.value;
    if (op == "|") v = a.value | b.value;
    if (op == "^") v = a.value ^ b.value;
    if (op == "<<") v = static_cast<int32_t>(static_cast<uint32_t>(a.value) << count);
    if (op == ">>") v = a.value >> count;
    if (op == ">>>") v = static_cast<int32_t>(static_cast<uint32_t>(a.value) >> count);
    if (op == "/") v = static_cast<int32_t>(x / y);
    if (op == "%") v = static_cast<int32_t>(x % y);
    return {"(" + a.text + " " + op + " " + b.text + ")", v};
  }

  Generated conditional(int depth) {
    static const char* const kCmp[] = {"<", "<=", ">", ">=", "==", "!="};
    int c = pick(6);
    Generated a = expr(depth - 1), b = expr(depth - 1), x = expr(depth - 1), y = expr(depth - 1);
    bool t = c == 0   ? a.value < b.value
             : c == 1 ? a.value <= b.value
             : c == 2 ? a.value > b.value
             : c == 3 ? a.value >= b.value
             : c == 4 ? a.value == b.value
                      : a.value != b.value;
    return {"(" + a.text + " " + kCmp[c] + " " + b.text + " ? " + x.text + " : " + y.text + ")",
            t ? x.value : y.value};
  }

  std::mt19937 rng_;
  const int32_t (&vars_)[3];
};

// Runs `source` (a chunk returning a string) and returns that string, or the error.
std::string run(const std::string& source) {
  HSQUIRRELVM v = sq_open(1024);
  const ScriptRun ran = RunScript(v, source, {.keepResult = true});
  std::string result = "<runtime error>";
  const SQChar* s = nullptr;
  if (ran.outcome == ScriptRun::Outcome::kDidNotCompile) {
    result = "<compile error>";
  } else if (ran.Ran() && SQ_SUCCEEDED(sq_getstring(v, -1, &s))) {
    result = s;
  }
  sq_close(v);
  return result;
}

TEST(RandomPrograms, ExpressionsEvaluateAsComputedHere) {
  std::mt19937 seeds(2024);
  for (int program = 0; program < 150; ++program) {
    int32_t vars[3] = {static_cast<int32_t>(seeds() % 101) - 50, static_cast<int32_t>(seeds() % 11) - 5,
                       static_cast<int32_t>(seeds() % 2001) - 1000};
    ExpressionGenerator gen(seeds(), vars);
    // The same expressions run once in straight code and once inside a loop (constant registers).
    std::string body, expected;
    for (int i = 0; i < 12; ++i) {
      Generated g = gen.expr(1 + i % 5);
      body += "  s += (" + g.text + ") + \",\"\n";
      expected += std::to_string(g.value) + ",";
    }
    std::string source = "function f(a, b, c) {\n  local s = \"\"\n" + body +
                         "  return s\n}\nfunction g(a, b, c) {\n  local s = \"\"\n"
                         "  for (local i = 0; i < 2; i++) {\n    s = \"\"\n" +
                         body + "  }\n  return s\n}\nreturn f(" + std::to_string(vars[0]) + ", " +
                         std::to_string(vars[1]) + ", " + std::to_string(vars[2]) + ") + \"|\" + g(" +
                         std::to_string(vars[0]) + ", " + std::to_string(vars[1]) + ", " +
                         std::to_string(vars[2]) + ")";
    ASSERT_EQ(run(source), expected + "|" + expected) << source;
  }
}

}  // namespace
