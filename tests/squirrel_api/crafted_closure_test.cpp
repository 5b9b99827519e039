// Compiled-closure streams written by hand, as an attacker would: each must be refused with its
// reason, however early in the tree the damage hides the rest.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/opcodes.h"
#include "vm_fixture.h"

using sqc::Opcode;
using sqtest::VmTest;

namespace {

struct ProtoSpec {
  std::vector<sqc::Instruction> code;
  std::vector<ProtoSpec> functions;
  uint32_t stackSize = 4;
  bool generator = false;
  uint32_t cacheSlots = 0;
};

class Stream {
 public:
  explicit Stream(const ProtoSpec& main) {
    U16(0xFAFA);
    U32(1);
    U32(4);
    U32(4);
    Proto(main);
    U32(0x5441494C);
  }
  std::vector<char> bytes;

 private:
  void Raw(const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    bytes.insert(bytes.end(), c, c + n);
  }
  void U8(uint8_t x) { Raw(&x, 1); }
  void U16(uint16_t x) { Raw(&x, 2); }
  void U32(uint32_t x) { Raw(&x, 4); }
  void Proto(const ProtoSpec& p) {
    U8(0);   // no name
    U32(0);  // empty source name
    U32(uint32_t(p.code.size()));
    Raw(p.code.data(), p.code.size() * sizeof(sqc::Instruction));
    U32(0);  // literals
    U32(uint32_t(p.functions.size()));
    for (const ProtoSpec& f : p.functions) Proto(f);
    U32(1);  // parameters: `this`
    U32(4);
    Raw("this", 4);
    U32(0);  // default parameters
    U8(0);   // varargs
    U32(0);  // outers
    U32(0);  // locals
    U32(0);  // lines
    U32(p.stackSize);
    U8(p.generator ? 1 : 0);
    U32(p.cacheSlots);
  }
};

SQInteger ReadStream(SQUserPointer up, SQUserPointer data, SQInteger size) {
  auto* s = static_cast<std::pair<const std::vector<char>*, size_t>*>(up);
  if (s->second + size_t(size) > s->first->size()) return -1;
  std::memcpy(data, s->first->data() + s->second, size_t(size));
  s->second += size_t(size);
  return size;
}

sqc::Instruction I(Opcode op, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint32_t x = 0) {
  return sqc::make_instruction(op, a, b, c, x);
}

// main: R1 = closure of F[0]; R2 = root; R3 = R1(this = R2); return R3.
ProtoSpec Caller(uint8_t callArguments, ProtoSpec child) {
  ProtoSpec main;
  main.code = {I(Opcode::CLOSURE, 1, 0, 0, 0), I(Opcode::LOAD_ROOT, 2), I(Opcode::CALL, 3, 1, callArguments),
               I(Opcode::RETURN, 3)};
  main.functions.push_back(std::move(child));
  return main;
}

ProtoSpec Returns42() {
  ProtoSpec f;
  f.code = {I(Opcode::LOAD_INT, 1, 0, 0, 42), I(Opcode::RETURN, 1)};
  return f;
}

}  // namespace

class CraftedClosureTest : public VmTest {
 protected:
  // Reads the stream; on success calls the closure and returns its integer result in `result`.
  bool Load(const ProtoSpec& main, SQInteger* result = nullptr) {
    Stream s(main);
    std::pair<const std::vector<char>*, size_t> cursor{&s.bytes, 0};
    const SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_readclosure(v, ReadStream, &cursor))) {
      EXPECT_EQ(sq_gettop(v), top);
      return false;
    }
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse));
    if (ok && result) ok = SQ_SUCCEEDED(sq_getinteger(v, -1, result));
    sq_settop(v, top);
    return ok;
  }
};

TEST_F(CraftedClosureTest, AWellFormedHandWrittenStreamRuns) {
  SQInteger result = 0;
  ASSERT_TRUE(Load(Caller(1, Returns42()), &result)) << LastError();
  EXPECT_EQ(result, 42);
}

TEST_F(CraftedClosureTest, EveryDamageIsRefusedWithItsReason) {
  ProtoSpec badLiteral;
  badLiteral.code = {I(Opcode::LOAD_CONST, 1, 0, 0, 7), I(Opcode::RETURN, 1)};
  ProtoSpec hugeGenerator = Returns42();
  hugeGenerator.generator = true;
  hugeGenerator.stackSize = 0xFFFFFFFFu;
  ProtoSpec hugeCache = Returns42();
  hugeCache.cacheSlots = 0x40000000u;
  ProtoSpec hugeTable;
  hugeTable.code = {I(Opcode::NEW_TABLE, 1, 0, 0, 0x7FFFFFFFu), I(Opcode::RETURN, 1)};
  ProtoSpec negativeArray;
  negativeArray.code = {I(Opcode::NEW_ARRAY, 1, 0, 0, 0xFFFFFFFFu), I(Opcode::RETURN, 1)};
  ProtoSpec tailCallWithoutThis;
  tailCallWithoutThis.code = {I(Opcode::LOAD_ROOT, 1), I(Opcode::TAILCALL, 0, 1, 0), I(Opcode::RETURN, 1)};
  ProtoSpec outOfRegisters;
  outOfRegisters.code = {I(Opcode::LOAD_INT, 9, 0, 0, 1), I(Opcode::RETURN, 9)};

  struct Case {
    const char* name;
    ProtoSpec main;
    std::string error;
  };
  const Case cases[] = {
      // A call without `this` once ended the check early, leaving every nested function unchecked.
      {"call without this", Caller(0, badLiteral),
       "invalid closure: call without its `this` argument at instruction 2"},
      {"tail call without this", Caller(1, tailCallWithoutThis),
       "invalid closure: call without its `this` argument at instruction 1"},
      {"nested literal", Caller(1, badLiteral), "invalid closure: literal out of range at instruction 0"},
      {"nested register", Caller(1, outOfRegisters),
       "invalid closure: register out of range at instruction 0"},
      {"generator stack", Caller(1, hugeGenerator), "invalid size in the closure stream"},
      {"cache slots", Caller(1, hugeCache), "invalid size in the closure stream"},
      {"table size hint", Caller(1, hugeTable), "invalid closure: size hint out of range at instruction 0"},
      {"array size hint", Caller(1, negativeArray),
       "invalid closure: size hint out of range at instruction 0"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.main)) << c.name;
    EXPECT_EQ(LastError(), c.error) << c.name;
  }
}

// A literal bigger than the size-hint cap still compiles, loads and holds every element.
TEST_F(CraftedClosureTest, ALiteralBeyondTheHintCapIsBuiltInFull) {
  std::string source = "local t = {";
  const int count = sqc::kMaxSizeHint + 3;
  source.reserve(size_t(count) * 12);
  for (int k = 0; k < count; ++k) source += "[" + std::to_string(k) + "]=1,";
  source += "}; return t.len()";
  SQInteger top = sq_gettop(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), SQInteger(source.size()), "big", SQFalse)))
      << LastError();
  sq_pushroottable(v);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  SQInteger n = 0;
  sq_getinteger(v, -1, &n);
  EXPECT_EQ(n, count);
  sq_settop(v, top);
}
