// Closure serialisation round trips, damaged streams, and random hostile input.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compiler/opcodes.h"
#include "vm_fixture.h"

using sqtest::VmTest;

namespace {

struct Buffer {
  std::vector<char> bytes;
  size_t pos = 0;
};

SQInteger write_buffer(SQUserPointer up, SQUserPointer data, SQInteger size) {
  auto* b = static_cast<Buffer*>(up);
  b->bytes.insert(b->bytes.end(), static_cast<char*>(data), static_cast<char*>(data) + size);
  return size;
}

SQInteger read_buffer(SQUserPointer up, SQUserPointer data, SQInteger size) {
  auto* b = static_cast<Buffer*>(up);
  if (b->pos + size_t(size) > b->bytes.size()) return -1;
  std::memcpy(data, b->bytes.data() + b->pos, size_t(size));
  b->pos += size_t(size);
  return size;
}

}  // namespace

class SerializeTest : public VmTest {
 protected:
  Buffer Compiled(const std::string& src) {
    Buffer b;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), "ser", SQFalse)));
    EXPECT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, write_buffer, &b)));
    sq_pop(v, 1);
    return b;
  }
  // Reads the stream; runs the closure when `run` (damaged streams are only read: a flipped jump
  // could make a valid but endless loop).
  bool Load(Buffer b, bool run = true) {
    b.pos = 0;
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_readclosure(v, read_buffer, &b))) {
      EXPECT_EQ(sq_gettop(v), top);
      return false;
    }
    if (!run) {
      EXPECT_EQ(sq_gettype(v, -1), OT_CLOSURE);
      sq_settop(v, top);
      return true;
    }
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    sq_settop(v, top);
    return ok;
  }
};

TEST_F(SerializeTest, RoundTripRunsTheSameProgram) {
  Buffer b = Compiled(
      "function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }\n"
      "local s = 0.5; foreach (i, x in [1, 2, 3]) s += x;\n"
      "class K { v = \"k\"; function get() { return v; } }\n"
      "print(fact(5) + \" \" + s + \" \" + K().get())");
  ASSERT_GE(b.bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(b.bytes[0]), 0xFA);
  EXPECT_EQ(static_cast<unsigned char>(b.bytes[1]), 0xFA);
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Output(), "120 6.5 k");
}

TEST_F(SerializeTest, RefusesClosuresThatCannotBeWritten) {
  ASSERT_TRUE(Run("local x = 1; captured <- function() { return x; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "captured", -1);
  sq_get(v, -2);
  Buffer b;
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, write_buffer, &b)));
  EXPECT_EQ(LastError(), "a closure with free valiables bound it cannot be serialized");
  sq_newclosure(
      v, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, write_buffer, &b)));
}

TEST_F(SerializeTest, DamagedStreamsAreRefusedWithoutCrashing) {
  Buffer good = Compiled("local a = [1, 2]; function f(x, y = 2) { return x + y + a.len(); } print(f(1))");
  // Every truncation fails cleanly.
  for (size_t n = 0; n < good.bytes.size(); n += 7) {
    Buffer cut = good;
    cut.bytes.resize(n);
    EXPECT_FALSE(Load(cut, false)) << "truncated at " << n;
  }
  // Random byte flips either load a verified program or fail; neither may crash.
  int loaded = 0;
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; round++) {
    Buffer bad = good;
    for (int k = 0; k < 3; k++) bad.bytes[rng() % bad.bytes.size()] = char(rng());
    loaded += Load(bad, false);
  }
  EXPECT_LT(loaded, 400);
  Buffer wrong_size = good;
  wrong_size.bytes[6] = 8;  // integer size field
  EXPECT_FALSE(Load(wrong_size, false));
  EXPECT_EQ(LastError(), "invalid stream: integer size mismatch");
}

// Index and byte offset of the main prototype's first instruction with opcode `op` in a stream
// (header: tag and three sizes, then the name value, the source name and the instruction count).
struct StreamSite {
  size_t index = 0;
  size_t offset = 0;
};

static bool find_instruction(const Buffer& b, sqc::Opcode op, StreamSite& site) {
  auto u32_at = [&](size_t at) {
    uint32_t x = 0;
    std::memcpy(&x, b.bytes.data() + at, 4);
    return x;
  };
  size_t at = 14;
  uint8_t name_kind = uint8_t(b.bytes[at++]);
  if (name_kind == 4)
    at += 4 + u32_at(at);
  else if (name_kind != 0)
    at += 4;
  at += 4 + u32_at(at);
  uint32_t count = u32_at(at);
  at += 4;
  for (size_t k = 0; k < count; k++) {
    if (uint8_t(b.bytes[at + 8 * k]) == uint8_t(op)) {
      site = {k, at + 8 * k};
      return true;
    }
  }
  return false;
}

static uint32_t operand_x(const Buffer& b, const StreamSite& site) {
  uint32_t x = 0;
  std::memcpy(&x, b.bytes.data() + site.offset + 4, 4);
  return x;
}

static void set_operand_x(Buffer& b, const StreamSite& site, uint32_t x) {
  std::memcpy(b.bytes.data() + site.offset + 4, &x, 4);
}

// The interpreter indexes inline caches unchecked, so the loader must refuse a slot number at or
// beyond the prototype's slot count.
TEST_F(SerializeTest, RefusesAnInlineCacheSlotBeyondTheCount) {
  Buffer b = Compiled("local t = {a = 1}; return t.a");
  StreamSite site;
  ASSERT_TRUE(find_instruction(b, sqc::Opcode::GET_K, site));
  ASSERT_TRUE(Load(b));  // unpatched, the same stream loads and runs
  // The prototype's last field, just before the tail word, is its cache-slot count.
  uint32_t slots = 0;
  std::memcpy(&slots, b.bytes.data() + b.bytes.size() - 8, 4);
  ASSERT_GE(slots, 1u);
  set_operand_x(b, site, (operand_x(b, site) & 0xFFFFu) | (slots << 16));
  EXPECT_FALSE(Load(b, false));
  EXPECT_EQ(LastError(),
            "invalid closure: inline cache slot out of range at instruction " + std::to_string(site.index));
}

// A name lookup may not write `this` (register 0): the compiler never makes one.
TEST_F(SerializeTest, RefusesANameLookupIntoThis) {
  Buffer b = Compiled("local x = y; return x");
  StreamSite site;
  ASSERT_TRUE(find_instruction(b, sqc::Opcode::GET_NAME, site));
  ASSERT_NE(b.bytes[site.offset + 1], 0);
  b.bytes[site.offset + 1] = 0;  // operand a
  EXPECT_FALSE(Load(b, false));
  EXPECT_EQ(LastError(),
            "invalid closure: register out of range at instruction " + std::to_string(site.index));
}

// A joined chain names up to three more registers in x, then a flag byte.
TEST_F(SerializeTest, RefusesMalformedConcatenationOperands) {
  Buffer good = Compiled("local x = 1; local s = \"a\" + x + x + x; print(s)");
  StreamSite site;
  ASSERT_TRUE(find_instruction(good, sqc::Opcode::CONCAT, site));
  ASSERT_TRUE(Load(good));
  EXPECT_EQ(Output(), "a111");
  uint32_t x = operand_x(good, site);
  ASSERT_NE(x & 0xFFu, 0xFFu);
  ASSERT_NE(x & 0xFF00u, 0xFF00u);
  struct Case {
    uint32_t x;
    const char* error;
  };
  const Case cases[] = {
      {(x & ~0xFFu) | 0xF0u, "register out of range"},
      {x | 0xFFu, "invalid concatenation operands"},  // a gap before a named register
      {x | (2u << 24), "invalid concatenation flags"},
  };
  for (const Case& c : cases) {
    Buffer bad = good;
    set_operand_x(bad, site, c.x);
    EXPECT_FALSE(Load(bad, false));
    EXPECT_EQ(LastError(),
              std::string("invalid closure: ") + c.error + " at instruction " + std::to_string(site.index));
  }
}

TEST_F(SerializeTest, LoaderRebuildsArithmeticOperandOffsets) {
  // The interpreter keeps register offsets in the x field of three-register arithmetic and
  // bitwise instructions; a stream's value there must never reach it.
  // No string literal joins the results: a `+` chain with one would compile to a single join.
  Buffer b = Compiled(
      "local a = 7, c = 3\n"
      "local r = [a + c, a - c, a * c, a / c, a % c, a & c, a | c, a ^ c, a << c, a >> 1, a >>> 1]\n"
      "local s = null\n"
      "foreach (x in r) s = s == null ? x.tostring() : s + \" \" + x\n"
      "print(s)");
  auto u32_at = [&](size_t pos) {
    uint32_t x;
    std::memcpy(&x, b.bytes.data() + pos, 4);
    return x;
  };
  // Header (tag and three sizes), the chunk's name (a value) and source name, then the code.
  size_t pos = 14;
  pos += b.bytes[pos] == 4 ? 5 + u32_at(pos + 1) : b.bytes[pos] == 0 ? 1 : 5;
  pos += 4 + u32_at(pos);
  uint32_t count = u32_at(pos);
  pos += 4;
  ASSERT_LE(pos + count * sizeof(sqc::Instruction), b.bytes.size());
  int damaged = 0;
  for (uint32_t k = 0; k < count; k++) {
    sqc::Instruction in;
    std::memcpy(&in, b.bytes.data() + pos + k * sizeof in, sizeof in);
    bool three_registers = (in.op >= sqc::Opcode::ADD && in.op <= sqc::Opcode::MOD) ||
                           (in.op >= sqc::Opcode::BAND && in.op <= sqc::Opcode::USHR);
    if (!three_registers) continue;
    in.x = 0xFFF0FFF0u;
    std::memcpy(b.bytes.data() + pos + k * sizeof in, &in, sizeof in);
    damaged++;
  }
  ASSERT_GE(damaged, 11);
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Output(), "10 4 21 2 1 3 7 4 56 3 3");
}

// Random token soup must only ever produce compile errors or runtime errors. The programs have no
// loops, so each one terminates.
TEST_F(VmTest, RandomProgramsNeverCrashTheHost) {
  static const char* const kTokens[] = {
      "local",   "a",      "b",        "=",          "1",     "2.5",         "\"s\"",
      "null",    "+",      "-",        "*",          "/",     "%",           "(",
      ")",       "[",      "]",        "{",          "}",     ",",           ";",
      ".",       "<-",     "function", "return",     "if",    "else",        "class",
      "extends", "try",    "catch",    "throw",      "yield", "resume",      "clone",
      "delete",  "typeof", "in",       "instanceof", "this",  "::",          "<",
      ">=",      "==",     "!",        "~",          "<<",    ">>>",         "&&",
      "||",      "?",      ":",        "@",          "base",  "constructor", "\n",
      "f",       "t",      "a()",      "{}",         "[]",    "x <- {}",     "f <- function(p) { return p; }",
      "t.k",     "a[0]",   "array(3)",
  };
  std::mt19937 rng(42);
  int compiled = 0;
  for (int round = 0; round < 1500; round++) {
    std::string src;
    int n = 1 + int(rng() % 40);
    for (int k = 0; k < n; k++) {
      src += kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])];
      src += ' ';
    }
    SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), "fuzz", SQFalse))) {
      compiled++;
      sq_pushroottable(v);
      sq_call(v, 1, SQFalse, SQFalse);
    }
    sq_settop(v, top);
  }
  EXPECT_GT(compiled, 0);
  sq_collectgarbage(v);
  // The machine is left fit for the next script.
  print_.Clear();
  EXPECT_TRUE(Run("print(6 * 7)"));
  EXPECT_EQ(Output(), "42");
}
