// Hostile and mutated sources: the compiler never crashes, reports an error with a position, or
// produces a prototype whose every operand is in range (what the VM relies on without checks).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "map_constant_scope.h"

namespace sqc {
namespace {

// Checks operand ranges of one prototype; `parent` is the enclosing prototype (null for the chunk).
void check_prototype(const FunctionPrototype& p, const FunctionPrototype* parent, const std::string& where) {
  const uint32_t stack = p.stack_size;
  const auto size = static_cast<int64_t>(p.code.size());
  ASSERT_LE(stack, static_cast<uint32_t>(kMaxRegisters)) << where;
  ASSERT_GE(stack, p.parameter_names.size() + (p.varargs ? 1 : 0)) << where;
  auto reg = [&](uint32_t r, uint32_t pc) { EXPECT_LT(r, stack) << where << " pc " << pc; };
  auto opt_reg = [&](uint32_t r, uint32_t pc) {
    if (r != kNoRegister) reg(r, pc);
  };
  auto jump = [&](uint32_t pc) {
    int64_t target = static_cast<int64_t>(pc) + 1 + p.code[pc].sx();
    EXPECT_TRUE(target >= 0 && target <= size) << where << " pc " << pc;
  };
  auto string_key = [&](uint32_t lit, uint32_t pc) {
    ASSERT_LT(lit, p.literals.size()) << where << " pc " << pc;
    EXPECT_EQ(p.literals[lit].kind, Literal::Kind::String) << where << " pc " << pc;
  };
  auto cache = [&](const Instruction& in, uint32_t pc) {
    EXPECT_TRUE(in.cache() < p.inline_cache_slots || in.cache() == 0xFFFF) << where << " pc " << pc;
  };
  for (uint32_t pc = 0; pc < p.code.size(); ++pc) {
    const Instruction& in = p.code[pc];
    ASSERT_LT(static_cast<int>(in.op), kOpcodeCount) << where;
    switch (in.op) {
      case Opcode::LOAD_NULL: reg(in.a + in.b - 1, pc); break;
      case Opcode::LOAD_LITERAL:
        reg(in.a, pc);
        EXPECT_LT(in.x, p.literals.size());
        break;
      case Opcode::LOAD_CONST:
        reg(in.a, pc);
        string_key(in.x, pc);
        break;
      case Opcode::GET_OUTER:
      case Opcode::SET_OUTER:
        reg(in.a, pc);
        EXPECT_LT(in.x, p.outers.size());
        break;
      case Opcode::CLOSURE:
        reg(in.a, pc);
        ASSERT_LT(in.x, p.functions.size()) << where;
        if (p.functions[in.x]->default_param_count) {
          reg(in.b + p.functions[in.x]->default_param_count - 1, pc);
        }
        break;
      case Opcode::GET_K:
      case Opcode::PREPCALL_K:
        reg(in.a, pc);
        reg(in.b, pc);
        string_key(in.literal(), pc);
        cache(in, pc);
        if (in.op == Opcode::PREPCALL_K) reg(in.a + 1, pc);
        break;
      case Opcode::SET_K:
        reg(in.a, pc);
        reg(in.b, pc);
        string_key(in.literal(), pc);
        cache(in, pc);
        break;
      case Opcode::NEWSLOT_K:
        reg(in.a, pc);
        reg(in.b, pc);
        string_key(in.x, pc);
        break;
      case Opcode::GET_NAME:
      case Opcode::SET_NAME:
        reg(in.a, pc);
        string_key(in.literal(), pc);
        cache(in, pc);
        break;
      case Opcode::PREPCALL_NAME:
        reg(in.a + 1, pc);
        string_key(in.literal(), pc);
        cache(in, pc);
        break;
      case Opcode::JEQI:
      case Opcode::JLTI:
      case Opcode::JLEI:
      case Opcode::JGTI:
      case Opcode::JGEI:
        reg(in.a, pc);
        jump(pc);
        break;
      case Opcode::CLASS:
        reg(in.a, pc);
        opt_reg(in.b, pc);
        opt_reg(in.c, pc);
        break;
      case Opcode::CONCAT:
        reg(in.a, pc);
        reg(in.b, pc);
        reg(in.c, pc);
        for (int k = 0; k < kConcatMaxOperands - 2; ++k) opt_reg(concat_extra_operand(in, k), pc);
        break;
      case Opcode::NEWMEMBER:
        reg(in.a, pc);
        reg(in.b, pc);
        reg(in.c, pc);
        opt_reg(in.x & 0xFF, pc);
        break;
      case Opcode::JMP: jump(pc); break;
      case Opcode::JTRUE:
      case Opcode::JFALSE:
      case Opcode::PUSHTRAP:
        reg(in.a, pc);
        jump(pc);
        break;
      case Opcode::FOREACH_PREP:
      case Opcode::FOREACH_NEXT:
        reg(in.a + 3, pc);
        jump(pc);
        break;
      case Opcode::JEQ:
      case Opcode::JLT:
      case Opcode::JLE:
      case Opcode::JGT:
      case Opcode::JGE:
      case Opcode::FORINCR_JLT:
      case Opcode::FORINCR_JLE:
      case Opcode::FORINCR_JGT:
      case Opcode::FORINCR_JGE:
        reg(in.a, pc);
        reg(in.b, pc);
        jump(pc);
        break;
      case Opcode::CALL: reg(in.a, pc); [[fallthrough]];
      case Opcode::TAILCALL:
        EXPECT_GE(in.c, 1);
        reg(in.b + in.c, pc);
        break;
      case Opcode::PREPCALL:
        reg(in.a + 1, pc);
        reg(in.b, pc);
        reg(in.c, pc);
        break;
      case Opcode::RETURN:
      case Opcode::YIELD: opt_reg(in.a, pc); break;
      case Opcode::POPTRAP: EXPECT_GE(in.x, 1u); break;
      case Opcode::LINE:
      case Opcode::NEW_TABLE:
      case Opcode::NEW_ARRAY:
      case Opcode::LOAD_BOOL:
      case Opcode::LOAD_INT:
      case Opcode::LOAD_FLOAT:
      case Opcode::LOAD_ROOT:
      case Opcode::GET_BASE:
      case Opcode::CLOSE:
      case Opcode::THROW:
        if (in.op != Opcode::LINE) reg(in.a, pc);
        break;
      case Opcode::MOVE:
      case Opcode::APPEND:
      case Opcode::NEG:
      case Opcode::NOT:
      case Opcode::BNOT:
      case Opcode::TYPEOF:
      case Opcode::CLONE:
      case Opcode::RESUME:
      case Opcode::ADDI:
      case Opcode::SUBI:
        reg(in.a, pc);
        reg(in.b, pc);
        break;
      default:
        reg(in.a, pc);
        reg(in.b, pc);
        reg(in.c, pc);
        break;
    }
  }
  for (size_t i = 1; i < p.lines.size(); ++i) EXPECT_LT(p.lines[i - 1].pc, p.lines[i].pc) << where;
  for (const auto& l : p.locals) {
    EXPECT_LT(l.reg, stack) << where << " " << l.name;
    EXPECT_LE(l.start_pc, l.end_pc) << where << " " << l.name;
    EXPECT_LE(l.end_pc, p.code.size()) << where << " " << l.name;
  }
  for (const auto& o : p.outers) {
    ASSERT_NE(parent, nullptr) << where;
    if (o.source == OuterDescriptor::Source::EnclosingRegister) {
      EXPECT_LT(o.index, parent->stack_size) << where << " " << o.name;
    } else {
      EXPECT_LT(o.index, parent->outers.size()) << where << " " << o.name;
    }
  }
  ASSERT_FALSE(p.code.empty());
  EXPECT_EQ(p.code.back().op, Opcode::RETURN) << where;
  for (size_t i = 0; i < p.functions.size(); ++i) {
    check_prototype(*p.functions[i], &p, where + "/F" + std::to_string(i));
  }
}

std::vector<std::string> language_scripts() {
  std::vector<std::string> sources;
  std::filesystem::path dir =
      std::filesystem::path(VEMRA_TEST_DATA_DIR) / ".." / "squirrel_scripts" / "language";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".nut") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sources.push_back(ss.str());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

TEST(Robustness, LanguageScriptsCompileToWellFormedPrototypes) {
  auto sources = language_scripts();
  ASSERT_GE(sources.size(), 5u);
  for (bool debug : {false, true}) {
    for (const auto& src : sources) {
      testing::MapConstantScope scope;
      CompileOptions options;
      options.debug_info = debug;
      CompileResult r = compile(src.data(), src.size(), "script", scope, options);
      ASSERT_TRUE(r.ok()) << r.error.message << " at " << r.error.line;
      check_prototype(*r.prototype, nullptr, "main");
    }
  }
}

TEST(Robustness, MutatedSourcesFailCleanlyOrStayWellFormed) {
  auto sources = language_scripts();
  const char* fragments[] = {"(",         ")",      "{",       "}",      "[",       "]",  "\"",
                             "'",         "@\"",    "/*",      "//",     ",",       ";",  "local ",
                             "function ", "class ", "yield ",  "break ", "return ", "::", ".",
                             "<-",        "=",      "+=",      "++",     "?",       ":",  "</",
                             "/>",        "...",    "\n",      "0x",     "1e",      "\\", "try ",
                             "catch ",    "case ",  "default:"};
  std::mt19937 rng(12345);
  int compiled = 0, rejected = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string src = sources[rng() % sources.size()];
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !src.empty(); ++e) {
      size_t at = rng() % src.size();
      switch (rng() % 4) {
        case 0: src.erase(at, 1 + rng() % 8); break;
        case 1: src.insert(at, fragments[rng() % std::size(fragments)]); break;
        case 2: src.insert(at, src.substr(rng() % src.size(), rng() % 40)); break;
        default: src.resize(at); break;
      }
    }
    testing::MapConstantScope scope;
    CompileResult r = compile(src.data(), src.size(), "mutant", scope);
    if (r.ok()) {
      ++compiled;
      check_prototype(*r.prototype, nullptr, "main");
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "source:\n" << src;
        return;
      }
    } else {
      ++rejected;
      EXPECT_FALSE(r.error.message.empty());
      EXPECT_GE(r.error.line, 1);
      EXPECT_GE(r.error.column, 1);
    }
  }
  EXPECT_GT(compiled, 0);
  EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace sqc
