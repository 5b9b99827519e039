// Literal values and the code shapes the VM's speed depends on (fused forms, register reuse,
// tail calls, closures). The listing of a failing case is printed to help reading it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "compiler/compiler.h"
#include "map_constant_scope.h"

namespace sqc {
namespace {

std::unique_ptr<FunctionPrototype> compile_ok(const std::string& src,
                                              testing::MapConstantScope* scope = nullptr,
                                              CompileOptions options = {}) {
  testing::MapConstantScope local_scope;
  CompileResult r = compile(src.data(), src.size(), "shape", scope ? *scope : local_scope, options);
  EXPECT_TRUE(r.ok()) << src << " -> " << r.error.message << " at " << r.error.line;
  return std::move(r.prototype);
}

int count_op(const FunctionPrototype& p, Opcode op) {
  int n = 0;
  for (const auto& in : p.code) n += in.op == op;
  return n;
}

const Instruction* first_op(const FunctionPrototype& p, Opcode op) {
  for (const auto& in : p.code) {
    if (in.op == op) return &in;
  }
  return nullptr;
}

TEST(Literals, IntegerForms) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0xFFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"0XFF", 255},
      {"0x", 0},
      {"017", 15},
      {"08", 8},
      {"00", 0},
      {"077777777777", -1},
      {"2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967296", 0},
      {"99999999999", 1215752191},
      {"9223372036854775807", -1},
      {"9223372036854775808", 0},
      {"99999999999999999999", 1661992959},
      {"-2147483648", INT32_MIN},
      {"'a'", 97},
      {"'\\n'", 10},
      {"'\\xff'", -1},
      {"'\\''", 39},
      {"'\\x100'", 0},
  };
  for (const auto& c : cases) {
    auto p = compile_ok(std::string("return ") + c.text);
    const Instruction* load = first_op(*p, Opcode::LOAD_INT);
    ASSERT_NE(load, nullptr) << c.text;
    EXPECT_EQ(load->sx(), c.value) << c.text;
  }
}

TEST(Literals, FloatForms) {
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"1.52", 1.52f}, {"1.e2", 100.0f}, {"1.5e3", 1500.0f}, {"1e6", 1e6f},   {"1e+6", 1e6f},
      {"2E-3", 2e-3f}, {"5.", 5.0f},     {"5.e2", 500.0f},   {"1.5.3", 1.5f}, {"1e-46", 0.0f},
  };
  for (const auto& c : cases) {
    auto p = compile_ok(std::string("return ") + c.text);
    const Instruction* load = first_op(*p, Opcode::LOAD_FLOAT);
    ASSERT_NE(load, nullptr) << c.text;
    EXPECT_EQ(load->float_value(), c.value) << c.text;
  }
  auto inf = compile_ok("return 1e39");
  EXPECT_TRUE(std::isinf(first_op(*inf, Opcode::LOAD_FLOAT)->float_value()));
}

TEST(Literals, Strings) {
  struct Case {
    const char* text;
    std::string value;
  } cases[] = {
      {"\"a\\0b\"", std::string("a\0b", 3)},
      {"\"\\t\\a\\b\\n\\r\\v\\f\\\\\\\"\\'\"", "\t\a\b\n\r\v\f\\\"'"},
      {"\"\\x41\"", "A"},
      {"\"\\x414\"", "\x14"},  // 3.0 reads up to four hex digits, truncated to a byte
      {"\"\\x4Z\"", "\x04Z"},
      {"@\"a\\n\"", "a\\n"},
      {"@\"say \"\"hi\"\"\"", "say \"hi\""},
      {"@\"two\nlines\"", "two\nlines"},
  };
  for (const auto& c : cases) {
    auto p = compile_ok(std::string("return ") + c.text);
    const Instruction* load = first_op(*p, Opcode::LOAD_LITERAL);
    ASSERT_NE(load, nullptr) << c.text;
    EXPECT_EQ(p->literals[load->x].string, c.value) << c.text;
  }
}

TEST(CodeShape, CountingLoopUsesFusedIncrementAndTest) {
  for (const char* loop : {"for (local i = 0; i < n; i++) s += i", "for (local i = 0; i < 100; ++i) s += i",
                           "for (local i = 10; i >= 0; i -= 2) s += i"}) {
    auto p = compile_ok(std::string("local n = 10, s = 0\n") + loop);
    int fused = count_op(*p, Opcode::FORINCR_JLT) + count_op(*p, Opcode::FORINCR_JGE);
    EXPECT_EQ(fused, 1) << loop << "\n" << disassemble(*p);
    EXPECT_EQ(count_op(*p, Opcode::JMP), 0) << loop << "\n" << disassemble(*p);
  }
  // A loop whose step is not a constant keeps the general shape: one conditional jump back.
  auto p = compile_ok("local n = 10, k = 1\nfor (local i = 0; i < n; i += k) {}");
  EXPECT_EQ(count_op(*p, Opcode::FORINCR_JLT), 0);
  EXPECT_EQ(count_op(*p, Opcode::JLT), 1) << disassemble(*p);
}

TEST(CodeShape, ConditionsCompareAndJump) {
  auto p = compile_ok("local a = 1, b = 2\nif (a < b) a = 3\nwhile (a != b) a++");
  EXPECT_EQ(count_op(*p, Opcode::LT), 0) << disassemble(*p);
  EXPECT_EQ(count_op(*p, Opcode::NE), 0) << disassemble(*p);
  EXPECT_EQ(count_op(*p, Opcode::JLT), 1);
  EXPECT_EQ(count_op(*p, Opcode::JEQ), 1);
  // A used comparison still yields a value.
  auto v = compile_ok("local a = 1, b = 2\nlocal c = a < b");
  EXPECT_EQ(count_op(*v, Opcode::LT), 1);
}

TEST(CodeShape, ArithmeticWithSmallConstant) {
  auto p = compile_ok("local a = 1\nlocal b = a + 1, c = a - 7, d = a * 2");
  EXPECT_EQ(count_op(*p, Opcode::ADDI), 1);
  EXPECT_EQ(count_op(*p, Opcode::SUBI), 1);
  EXPECT_EQ(count_op(*p, Opcode::MUL), 1);
}

// A `+` chain with a string literal becomes one CONCAT only where evaluating the operands first
// cannot be told apart from the step-by-step order: later operands must be constants or
// register reads, and the steps must share a line.
TEST(CodeShape, StringChainsJoinInOneStep) {
  struct Case {
    const char* src;
    int concats;
    int adds;
  };
  const Case cases[] = {
      {"local s = \"\"\nfor (local i = 0; i < 3; i++) s += \"item\" + i + \",\"", 1, 0},
      {"local s = \"\", x = 1\ns += \"<\" + x", 1, 0},
      {"local x = 1, y = 2\nlocal s = \"<\" + x + y + \">\"", 1, 0},
      {"local x = 1\nlocal s = \"a\" + x + \"b\" + x + \"c\" + x + \"d\"", 2, 0},
      {"local x = 1, y = 2\nlocal s = x + y + z", 0, 2},      // no string literal
      {"local x = 1\nlocal s = \"a\" + x + f()", 0, 2},       // a call after the first step
      {"local x = 1\nlocal s = \"a\" + x +\n  \"b\"", 0, 2},  // steps on two lines
      {"local s = \"a\" + f() +\n  \"b\"", 0, 2},
      {"local x = 1\nlocal s = \"a\" + x\ns += 1", 0, 1},  // += of a number stays ADDI
  };
  for (const Case& c : cases) {
    auto p = compile_ok(c.src);
    EXPECT_EQ(count_op(*p, Opcode::CONCAT), c.concats) << c.src << "\n" << disassemble(*p);
    EXPECT_EQ(count_op(*p, Opcode::ADD), c.adds) << c.src << "\n" << disassemble(*p);
  }
  auto append = compile_ok("local s = \"\", x = 1\ns += \"a\" + x + \"b\"");
  const Instruction* concat = first_op(*append, Opcode::CONCAT);
  ASSERT_NE(concat, nullptr);
  EXPECT_NE(concat->x & kConcatAppend, 0u) << disassemble(*append);
}

TEST(CodeShape, MethodCallsAndMemberAccessUseInlineCaches) {
  auto p = compile_ok("local t = {}\nt.f(1, 2)\nlocal x = t.a.b\nt.c = x");
  const Instruction* prep = first_op(*p, Opcode::PREPCALL_K);
  ASSERT_NE(prep, nullptr);
  EXPECT_EQ(p->literals[prep->literal()].string, "f");
  EXPECT_EQ(first_op(*p, Opcode::CALL)->c, 3);  // this + 2 arguments
  EXPECT_EQ(count_op(*p, Opcode::GET_K), 2);
  EXPECT_EQ(count_op(*p, Opcode::SET_K), 1);
  // Every cached access has a slot of its own.
  std::vector<int> slots;
  for (const auto& in : p->code) {
    if (in.op == Opcode::GET_K || in.op == Opcode::SET_K || in.op == Opcode::PREPCALL_K) {
      slots.push_back(in.cache());
    }
  }
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
  EXPECT_EQ(p->inline_cache_slots, slots.size());
}

TEST(CodeShape, TemporariesAreReusedAcrossStatements) {
  std::string src = "local a = 1, b = 2\n";
  for (int i = 0; i < 200; ++i) src += "print(a + b, [a, b], {k = a})\n";
  auto p = compile_ok(src);
  EXPECT_LE(p->stack_size, 12u);
}

TEST(CodeShape, UnusedPostfixIncrementCopiesNothing) {
  auto p = compile_ok("local i = 0\ni++\nlocal j = i++");
  EXPECT_EQ(count_op(*p, Opcode::MOVE), 1) << disassemble(*p);  // only for `j = i++`
}

TEST(CodeShape, TailCalls) {
  auto p = compile_ok("function f(n) { return g(n) }");
  EXPECT_EQ(count_op(*p->functions[0], Opcode::TAILCALL), 1);
  auto in_try = compile_ok("function f(n) { try { return g(n) } catch (e) {} }");
  EXPECT_EQ(count_op(*in_try->functions[0], Opcode::TAILCALL), 0);
  auto generator = compile_ok("function f(n) { if (n) return g(n); yield 1 }");
  EXPECT_EQ(count_op(*generator->functions[0], Opcode::TAILCALL), 0);
  EXPECT_TRUE(generator->functions[0]->is_generator);
}

// Each branch of a returned ternary returns by itself: no copy into a temporary, no jump to a shared
// RETURN. Anything after the ternary (a comma, an operator) keeps the plain form.
TEST(CodeShape, ReturnedTernaryReturnsFromEachBranch) {
  struct Case {
    const char* body;
    int jumps, moves;  // moves include a call's argument copy
  } cases[] = {
      {"return n < 2 ? n : m", 0, 0},      {"return n ? f(n) : m", 0, 1},   {"return n ? m : f(n)", 0, 1},
      {"return n ? (n, m) : n + m", 0, 0}, {"return (n ? n : m), m", 1, 2}, {"return (n ? n : m) + 1", 1, 2},
  };
  for (const Case& c : cases) {
    auto p = compile_ok(std::string("function f(n, m) { ") + c.body + " }");
    const FunctionPrototype& f = *p->functions[0];
    // A branch may leave its old jump behind, unreachable, after its RETURN.
    int live_jumps = 0;
    for (size_t pc = 0; pc < f.code.size(); pc++)
      live_jumps += f.code[pc].op == Opcode::JMP && (pc == 0 || f.code[pc - 1].op != Opcode::RETURN);
    EXPECT_EQ(live_jumps, c.jumps) << c.body << "\n" << disassemble(f);
    EXPECT_EQ(count_op(f, Opcode::MOVE), c.moves) << c.body << "\n" << disassemble(f);
  }
}

TEST(CodeShape, OutersChainThroughEnclosingFunctions) {
  auto p = compile_ok(
      "local x = 1\n"
      "local f = function() { return function() { return x } }");
  const FunctionPrototype& middle = *p->functions[0];
  const FunctionPrototype& inner = *middle.functions[0];
  ASSERT_EQ(middle.outers.size(), 1u);
  EXPECT_EQ(middle.outers[0].source, OuterDescriptor::Source::EnclosingRegister);
  EXPECT_EQ(middle.outers[0].index, 2u);  // this, vargv, x
  ASSERT_EQ(inner.outers.size(), 1u);
  EXPECT_EQ(inner.outers[0].source, OuterDescriptor::Source::EnclosingOuter);
  EXPECT_EQ(inner.outers[0].index, 0u);
}

TEST(CodeShape, CapturedLoopLocalsAreClosedEachIteration) {
  auto close_inside_loop = [](const FunctionPrototype& p) {
    // Position of CLOSE relative to the fused back jump: before it = every iteration.
    int before = 0, after = 0;
    bool seen_back = false;
    for (const auto& in : p.code) {
      if (in.op == Opcode::FORINCR_JLT) seen_back = true;
      if (in.op == Opcode::CLOSE) (seen_back ? after : before)++;
    }
    return std::pair{before, after};
  };
  auto body_local = compile_ok(
      "local fs = []\n"
      "for (local i = 0; i < 3; i++) { local j = i; fs.append(function() { return j }) }");
  EXPECT_EQ(close_inside_loop(*body_local), (std::pair{1, 0})) << disassemble(*body_local);
  auto counter = compile_ok(
      "local fs = []\n"
      "for (local i = 0; i < 3; i++) { fs.append(function() { return i }) }");
  EXPECT_EQ(close_inside_loop(*counter), (std::pair{0, 1})) << disassemble(*counter);
  auto none = compile_ok("for (local i = 0; i < 3; i++) { local j = i }");
  EXPECT_EQ(count_op(*none, Opcode::CLOSE), 0);
}

TEST(CodeShape, ConstantsAndEnumsAreInlined) {
  testing::MapConstantScope scope;
  auto p = compile_ok("const K = -5\nenum E { a, b = 10, c }\nreturn [K, E.c, E.b]", &scope);
  EXPECT_EQ(count_op(*p, Opcode::GET_NAME), 0) << disassemble(*p);
  EXPECT_EQ(scope.constants["K"].integer, -5);
  EXPECT_EQ(scope.enums["E"]["c"].integer, 1);
  // Later compilations see them; locals shadow them.
  auto later = compile_ok("local K = 1\nreturn K + E.b", &scope);
  EXPECT_EQ(count_op(*later, Opcode::ADDI), 1);
  // A non-literal const entry is read at run time.
  scope.others["F"] = 1;
  auto other = compile_ok("return F", &scope);
  EXPECT_EQ(count_op(*other, Opcode::LOAD_CONST), 1);
}

TEST(CodeShape, DefaultParametersComeFromConsecutiveRegisters) {
  auto p = compile_ok("local f = function(a, b = 2, c = \"x\") {}");
  const FunctionPrototype& fn = *p->functions[0];
  EXPECT_EQ(fn.default_param_count, 2u);
  EXPECT_EQ(fn.parameter_names, (std::vector<std::string>{"this", "a", "b", "c"}));
  const Instruction* closure = first_op(*p, Opcode::CLOSURE);
  ASSERT_NE(closure, nullptr);
  // The two defaults were loaded into closure->b and closure->b + 1 just before.
  int loads_into_defaults = 0;
  for (const auto& in : p->code) {
    if ((in.op == Opcode::LOAD_INT || in.op == Opcode::LOAD_LITERAL) &&
        (in.a == closure->b || in.a == closure->b + 1)) {
      ++loads_into_defaults;
    }
  }
  EXPECT_EQ(loads_into_defaults, 2);
}

TEST(CodeShape, LineInfoAndDebugInfo) {
  CompileOptions debug;
  debug.debug_info = true;
  auto p = compile_ok("local a = 1\n\nlocal b = a.x\nfunction f(p, q) { local r }", nullptr, debug);
  const Instruction* get = nullptr;
  uint32_t get_pc = 0;
  for (uint32_t pc = 0; pc < p->code.size(); ++pc) {
    if (p->code[pc].op == Opcode::GET_K) {
      get = &p->code[pc];
      get_pc = pc;
    }
  }
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(p->line_of(get_pc), 3);
  EXPECT_EQ(count_op(*p, Opcode::LINE), 3);
  std::vector<std::string> names;
  for (const auto& l : p->functions[0]->locals) names.push_back(l.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"p", "q", "r", "this"}));
  // Without debug info locals are still described (error reports list them); no LINE is emitted.
  auto plain = compile_ok("local a = 1\nfunction f(p) { local r }");
  EXPECT_EQ(count_op(*plain, Opcode::LINE), 0);
  EXPECT_EQ(plain->functions[0]->locals.size(), 3u);
}

}  // namespace
}  // namespace sqc

namespace sqc {
namespace {

// More than 65535 distinct strings in one function: keys past the 16-bit packed operand use the
// generic forms, so big data tables still compile.
TEST(CodeShape, ManyLiteralsFallBackToGenericAccess) {
  std::string src = "local t = {\n";
  for (int i = 0; i < 70000; ++i) src += "k" + std::to_string(i) + " = \"v" + std::to_string(i) + "\"\n";
  src += "}\nreturn t.k69999 + t.zzz";
  auto p = compile_ok(src);
  ASSERT_NE(p, nullptr);
  EXPECT_GT(p->literals.size(), 0xFFFFu);
  EXPECT_GT(count_op(*p, Opcode::NEWSLOT), 0);
  EXPECT_GT(count_op(*p, Opcode::GET), 0);
  for (const auto& in : p->code) {
    if (in.op == Opcode::NEWSLOT_K || in.op == Opcode::GET_K) {
      EXPECT_LE(in.literal(), 0xFFFF);
    }
    if (in.op == Opcode::LOAD_LITERAL) {
      EXPECT_LT(in.x, p->literals.size());
    }
  }
}

}  // namespace
}  // namespace sqc

namespace sqc {
namespace {

TEST(CodeShape, LoopConstantsAreLoadedOnceAtEntry) {
  auto p = compile_ok("local s = 0\nfor (local i = 0; i < 100; i++) s = (s * 31 + i) % 1000003");
  // Two constant registers, loaded first, just above `this` and vargv; the locals follow them.
  ASSERT_GE(p->code.size(), 2u);
  EXPECT_EQ(p->code[0].op, Opcode::LOAD_INT);
  EXPECT_EQ(p->code[1].op, Opcode::LOAD_INT);
  EXPECT_EQ(p->code[0].a, 2);
  EXPECT_EQ(p->code[1].a, 3);
  uint32_t loop_end = 0;
  for (uint32_t pc = 0; pc < p->code.size(); ++pc) {
    if (p->code[pc].op == Opcode::FORINCR_JLT) loop_end = pc;
  }
  ASSERT_GT(loop_end, 0u);
  uint32_t body = loop_end + 1 + p->code[loop_end].sx();
  for (uint32_t pc = body; pc < loop_end; ++pc) {
    EXPECT_NE(p->code[pc].op, Opcode::LOAD_INT) << disassemble(*p);
  }
  bool found = false;
  for (const auto& l : p->locals) {
    if (l.name == "s") {
      found = true;
      EXPECT_EQ(l.reg, 4u);
    }
  }
  EXPECT_TRUE(found);
  // Outside loops constants stay where they are used.
  auto plain = compile_ok("local s = 7\nlocal t = s % 3");
  EXPECT_EQ(plain->code[0].op, Opcode::LOAD_INT);
  EXPECT_EQ(plain->code[0].a, 2);
}

}  // namespace
}  // namespace sqc

namespace sqc {
namespace {

TEST(CodeShape, ImmediateComparesAndNameCalls) {
  auto p = compile_ok("function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2) }");
  const FunctionPrototype& f = *p->functions[0];
  EXPECT_EQ(count_op(f, Opcode::JLTI), 1) << disassemble(f);
  EXPECT_EQ(count_op(f, Opcode::LOAD_INT), 0);
  EXPECT_EQ(count_op(f, Opcode::PREPCALL_NAME), 2);
  EXPECT_EQ(count_op(f, Opcode::MOVE), 0);
  // Inside loops the immediate is read from the constant register.
  auto loop = compile_ok("local n = 0\nwhile (n != 10) n++");
  EXPECT_EQ(count_op(*loop, Opcode::JEQI), 1) << disassemble(*loop);
  // Constants outside int8 keep the register form.
  auto big = compile_ok("local n = 0\nif (n < 1000) n = 1");
  EXPECT_EQ(count_op(*big, Opcode::JLT), 1);
  EXPECT_EQ(count_op(*big, Opcode::JLTI), 0);
}

}  // namespace
}  // namespace sqc
