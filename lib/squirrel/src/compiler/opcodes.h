#pragma once

// The instruction set shared by the compiler and the VM.
//
// Instruction format: every instruction is 8 bytes.
//
//   byte 0     op   the opcode
//   byte 1     a    8-bit operand, usually a register (the destination when there is one)
//   byte 2     b    8-bit operand, usually a register
//   byte 3     c    8-bit operand, a register, a count or a flag
//   bytes 4-7  x    32-bit operand, read one of four ways:
//                     sx()        signed 32-bit: jump offset, integer immediate, float bits, index
//                     literal()   low 16 bits: index into the prototype's literals
//                     cache()     high 16 bits: inline-cache slot of this access site
//                     offsets     two 16-bit byte offsets of R[b] and R[c], written at load time
//                                 into the three-register arithmetic and bitwise instructions
//                                 (see "Operand offsets" below)
//
// Registers are the slots of the function's stack frame: R[0] is `this`, R[1..P] the declared
// parameters, R[P+1] is `vargv` when the function takes `...`, then locals and temporaries.
// A register operand is 0..254; kNoRegister (255) in an optional register operand means "none".
// L[i] is literal i of the running prototype, F[i] nested prototype i, O[i] outer i of the closure.
// Jumps are relative to the next instruction: target = pc + 1 + sx().
// Every instruction reads all its operands before it writes a register, so a destination may be
// the same register as an operand (the compiler relies on this, e.g. PREPCALL_K a == b).
// RETURN, TAILCALL and leaving a frame by an exception close the frame's open outers and drop its
// handlers; the compiler emits CLOSE only where a scope ends inside a running frame.
//
// Calls use a window of consecutive registers: R[base] holds the callee, R[base+1] the `this`
// argument and R[base+2 ...] the explicit arguments; nargs counts `this` plus the explicit
// arguments (so nargs >= 1). The callee's frame can start at R[base+1] so no copying is needed.
//
// Inline caches: GET_K, SET_K, PREPCALL_K, GET_NAME and SET_NAME carry a slot number below the
// prototype's inline_cache_slots; each site has its own slot (only in a function with more than
// 65535 sites do the later ones share the last slot), so the VM may keep per-site data (for
// example the class and member index last seen) in an array of that size per prototype or per
// closure. A slot only ever speeds up a lookup: the result must equal that of the uncached access.
// Packed literal operands are 16-bit: the compiler uses the generic forms (LOAD_LITERAL + GET,
// SET, NEWSLOT, PREPCALL) for string keys whose literal index is larger.
//
// Operand offsets: ADD SUB MUL DIV MOD BAND BOR BXOR SHL SHR USHR (sq_has_operand_offsets in
// vm/function_proto.h) leave x unused in their compiled form. When the runtime builds a
// prototype (sq_build_proto), sq_set_operand_offsets writes into x the byte offsets of R[b] and
// R[c] from R[0]: b * sizeof(Value) in bytes 4-5, c * sizeof(Value) in bytes 6-7, each in native
// byte order (254 registers of 16 bytes fit in 16 bits). The interpreter then reaches an operand
// with a 16-bit load and an add instead of a load, a shift and an add; nothing else reads them.
// They are recomputed from b and c for every prototype built, compiled or loaded, and never
// trusted from a stream: a written closure carries the runtime form, offsets included, but the
// loader overwrites x after the verifier has bounded b and c, so a damaged or hostile stream
// cannot aim an operand outside the frame.
//
// Each opcode's effect, one line each, in list order (truthy(v) is the test of a condition: false
// for null, 0, 0.0, -0.0 and false; "full get" follows delegates, default delegates and _get;
// "generic" arithmetic covers strings, mixed numbers and metamethods with the usual error texts;
// "the index error" is "the index 'NAME' does not exist"; notes marked * follow the list):
//
//   MOVE           a b            R[a] = R[b]
//   LOAD_NULL      a b            R[a .. a+b-1] = null
//   LOAD_BOOL      a b            R[a] = (b != 0)
//   LOAD_INT       a sx           R[a] = sx (integer)
//   LOAD_FLOAT     a sx           R[a] = the float whose IEEE bits are sx
//   LOAD_LITERAL   a sx           R[a] = L[sx]
//   LOAD_ROOT      a              R[a] = the running VM's current root table
//   LOAD_CONST     a lit          R[a] = const table [L[lit]], read at run time *
//   GET_BASE       a              R[a] = base class of the running closure's owner class, or null *
//   GET_OUTER      a sx           R[a] = O[sx]
//   SET_OUTER      a sx           O[sx] = R[a]
//   CLOSE          a              close every open outer that refers to a register >= a of this frame
//   CLOSURE        a b sx         R[a] = closure of F[sx], outers per F[sx].outers, defaults from R[b] *
//   GET            a b c          R[a] = R[b][R[c]] (full get)
//   SET            a b c          R[a][R[b]] = R[c]
//   NEWSLOT        a b c          R[a][R[b]] <- R[c]
//   DELETE         a b c          R[a] = delete R[b][R[c]]
//   GET_K          a b lit cache  R[a] = R[b][L[lit]] (full get)
//   SET_K          a b lit cache  R[a][L[lit]] = R[b]
//   NEWSLOT_K      a b lit        R[a][L[lit]] <- R[b]
//   GET_NAME       a lit cache    R[a] = this.L[lit] (full get), else root.L[lit], else the index error
//   SET_NAME       a lit cache    this.L[lit] = R[a], or root.L[lit] = R[a] when `this` lacks the slot *
//   NEW_TABLE      a sx           R[a] = new table, sx = expected slot count (a hint)
//   NEW_ARRAY      a sx           R[a] = new empty array, sx = expected element count (a hint)
//   APPEND         a b            R[a].append(R[b]) (R[a] is an array built by NEW_ARRAY)
//   CLASS          a b c          R[a] = new class with base R[b] and class attributes R[c], each optional
//   NEWMEMBER      a b c sx       member R[b] of class R[a] <- R[c] *
//   ADD            a b c          R[a] = R[b] + R[c] (generic)
//   SUB            a b c          R[a] = R[b] - R[c] (generic)
//   MUL            a b c          R[a] = R[b] * R[c] (generic)
//   DIV            a b c          R[a] = R[b] / R[c] (generic)
//   MOD            a b c          R[a] = R[b] % R[c] (generic)
//   ADDI           a b sx         R[a] = R[b] + sx (generic, sx as an integer right operand)
//   SUBI           a b sx         R[a] = R[b] - sx (generic, sx as an integer right operand)
//   NEG            a b            R[a] = -R[b] (numbers, or _unm)
//   NOT            a b            R[a] = !truthy(R[b]) (bool)
//   BNOT           a b            R[a] = ~R[b] (integers only)
//   BAND           a b c          R[a] = R[b] & R[c] (integers only)
//   BOR            a b c          R[a] = R[b] | R[c] (integers only)
//   BXOR           a b c          R[a] = R[b] ^ R[c] (integers only)
//   SHL            a b c          R[a] = R[b] << (R[c] & 31) (integers only)
//   SHR            a b c          R[a] = R[b] >> (R[c] & 31), arithmetic (integers only)
//   USHR           a b c          R[a] = R[b] >>> (R[c] & 31), logical (integers only)
//   EQ             a b c          R[a] = (R[b] == R[c]) (bool, never a metamethod)
//   NE             a b c          R[a] = (R[b] != R[c]) (bool, never a metamethod)
//   LT             a b c          R[a] = R[b] < R[c] (bool, _cmp on the left operand)
//   LE             a b c          R[a] = R[b] <= R[c] (bool, _cmp on the left operand)
//   GT             a b c          R[a] = R[b] > R[c] (bool, _cmp on the left operand)
//   GE             a b c          R[a] = R[b] >= R[c] (bool, _cmp on the left operand)
//   CMP3           a b c          R[a] = R[b] <=> R[c] (integer)
//   IN             a b c          R[a] = R[b] in R[c] (bool)
//   INSTANCEOF     a b c          R[a] = R[b] instanceof R[c] (bool)
//   TYPEOF         a b            R[a] = typeof R[b]
//   CLONE          a b            R[a] = clone R[b]
//   RESUME         a b            R[a] = resume R[b]
//   JMP            sx             pc += sx
//   JTRUE          a sx           if truthy(R[a]) pc += sx
//   JFALSE         a sx           if !truthy(R[a]) pc += sx
//   JEQ            a b c sx       if ((R[a] == R[b]) == (c != 0)) pc += sx
//   JLT            a b c sx       if ((R[a] < R[b]) == (c != 0)) pc += sx (compared as LT)
//   JLE            a b c sx       if ((R[a] <= R[b]) == (c != 0)) pc += sx (compared as LE)
//   JGT            a b c sx       if ((R[a] > R[b]) == (c != 0)) pc += sx (compared as GT)
//   JGE            a b c sx       if ((R[a] >= R[b]) == (c != 0)) pc += sx (compared as GE)
//   FORINCR_JLT    a b c sx       R[a] = R[a] + int8(c) (generic *); if R[a] < R[b] pc += sx
//   FORINCR_JLE    a b c sx       R[a] = R[a] + int8(c) (generic *); if R[a] <= R[b] pc += sx
//   FORINCR_JGT    a b c sx       R[a] = R[a] + int8(c) (generic *); if R[a] > R[b] pc += sx
//   FORINCR_JGE    a b c sx       R[a] = R[a] + int8(c) (generic *); if R[a] >= R[b] pc += sx
//   FOREACH_PREP   a sx           R[a+1 .. a+3] = null; error unless R[a] is iterable *; pc += sx
//   FOREACH_NEXT   a sx           advance R[a+1] over R[a]: R[a+2] = key, R[a+3] = value, pc += sx *
//   CALL           a b c          R[a] = R[b](this = R[b+1], args R[b+2 .. b+c]); c = nargs
//   TAILCALL       b c            return R[b](this = R[b+1], args R[b+2 .. b+c]), dropping this frame
//   PREPCALL       a b c          t = R[b]; R[a] = t[R[c]] (full get); R[a+1] = t
//   PREPCALL_K     a b lit cache  t = R[b]; R[a] = t[L[lit]] (full get); R[a+1] = t
//   RETURN         a              return R[a], or null when a == kNoRegister
//   YIELD          a              suspend the generator handing out R[a], or null when a == kNoRegister
//   PUSHTRAP       a sx           install a handler: a throw puts its value in R[a], goes on at pc + 1 + sx
//   POPTRAP        sx             remove the sx most recently installed handlers of this frame
//   THROW          a              throw R[a]
//   LINE           sx             debug-hook line event for line sx (only emitted with debug info)
//   PREPCALL_NAME  a lit cache    R[a] = the GET_NAME lookup of L[lit]; R[a+1] = R[0] (bare `f(...)`)
//   JEQI           a b c sx       if ((R[a] == int8(b)) == (c != 0)) pc += sx
//   JLTI           a b c sx       if ((R[a] < int8(b)) == (c != 0)) pc += sx (as JLT, int8(b) on the right)
//   JLEI           a b c sx       if ((R[a] <= int8(b)) == (c != 0)) pc += sx (as JLE, int8(b) on the right)
//   JGTI           a b c sx       if ((R[a] > int8(b)) == (c != 0)) pc += sx (as JGT, int8(b) on the right)
//   JGEI           a b c sx       if ((R[a] >= int8(b)) == (c != 0)) pc += sx (as JGE, int8(b) on the right)
//   CONCAT         a b c x        R[a] = R[b] + R[c] + R[x0] + R[x1] + R[x2] (generic, from the left) *
//
// Notes:
//   LOAD_CONST     for const table entries the compiler could not inline (non-literal values
//                  the host placed there).
//   GET_BASE       the VM records a closure's owner when it is stored as a class member.
//   CLOSURE        the defaults are R[b .. b + F[sx].default_param_count - 1]; b is unused
//                  without.
//   SET_NAME       `this` has the slot through its delegates (a table) or class members (an
//                  instance); the index error when the root table lacks it too.
//   NEWMEMBER      sx bits 0-7: attribute table register or kNoRegister; bit 8
//                  (kMemberStaticFlag): static. Goes through the class's _newmember if any.
//   FORINCR_*      a negative step is a subtraction of -step, for the error texts.
//   FOREACH_PREP   the error is "cannot iterate TYPE"; sx leads to the loop's FOREACH_NEXT.
//   FOREACH_NEXT   at the end it writes nothing and falls through.
//   CONCAT         x0..x2 are bytes 0-2 of x, registers until the first kNoRegister (the rest
//                  are kNoRegister too); the generic `+` runs step by step. With kConcatAppend
//                  set in x: R[a] = R[a] + (that sum), R[a] read after the sum.
//
// The list order is the numbering; append new opcodes at the end to keep numbers stable.

#include <cstdint>
#include <cstring>

namespace sqc {

// clang-format off
#define SQC_OPCODE_LIST(X)                                                                   \
  X(MOVE) X(LOAD_NULL) X(LOAD_BOOL) X(LOAD_INT) X(LOAD_FLOAT) X(LOAD_LITERAL) X(LOAD_ROOT)   \
  X(LOAD_CONST) X(GET_BASE) X(GET_OUTER) X(SET_OUTER) X(CLOSE) X(CLOSURE) X(GET) X(SET)      \
  X(NEWSLOT) X(DELETE) X(GET_K) X(SET_K) X(NEWSLOT_K) X(GET_NAME) X(SET_NAME) X(NEW_TABLE)   \
  X(NEW_ARRAY) X(APPEND) X(CLASS) X(NEWMEMBER) X(ADD) X(SUB) X(MUL) X(DIV) X(MOD) X(ADDI)    \
  X(SUBI) X(NEG) X(NOT) X(BNOT) X(BAND) X(BOR) X(BXOR) X(SHL) X(SHR) X(USHR) X(EQ) X(NE)     \
  X(LT) X(LE) X(GT) X(GE) X(CMP3) X(IN) X(INSTANCEOF) X(TYPEOF) X(CLONE) X(RESUME) X(JMP)    \
  X(JTRUE) X(JFALSE) X(JEQ) X(JLT) X(JLE) X(JGT) X(JGE) X(FORINCR_JLT) X(FORINCR_JLE)        \
  X(FORINCR_JGT) X(FORINCR_JGE) X(FOREACH_PREP) X(FOREACH_NEXT) X(CALL) X(TAILCALL)          \
  X(PREPCALL) X(PREPCALL_K) X(RETURN) X(YIELD) X(PUSHTRAP) X(POPTRAP) X(THROW) X(LINE)      \
  X(PREPCALL_NAME) X(JEQI) X(JLTI) X(JLEI) X(JGTI) X(JGEI) X(CONCAT)
// clang-format on

enum class Opcode : uint8_t {
#define SQC_OPCODE_ENUM(name) name,
  SQC_OPCODE_LIST(SQC_OPCODE_ENUM)
#undef SQC_OPCODE_ENUM
};

inline constexpr int kOpcodeCount = 0
#define SQC_OPCODE_COUNT(name) +1
    SQC_OPCODE_LIST(SQC_OPCODE_COUNT)
#undef SQC_OPCODE_COUNT
    ;

// Mnemonic of an opcode, e.g. "GET_K"; "?" for a value outside the list.
const char* opcode_name(Opcode op);

inline constexpr uint8_t kNoRegister = 255;
inline constexpr int kMaxRegisters = 255;  // registers 0..254
// Largest size hint NEW_TABLE and NEW_ARRAY carry: a hint only reserves room, so bigger literals are
// still built in full, and a loaded hint cannot ask for gigabytes.
inline constexpr int32_t kMaxSizeHint = 1 << 20;
// NEWMEMBER: bit of sx that marks a static member; the low 8 bits hold the attribute register.
inline constexpr uint32_t kMemberStaticFlag = 0x100;

// CONCAT: operand count limit, the append flag and the x of a chain with no operand beyond b, c.
inline constexpr int kConcatMaxOperands = 5;
inline constexpr uint32_t kConcatAppend = 1u << 24;
inline constexpr uint32_t kConcatNoExtra = 0x00FFFFFFu;

struct Instruction {
  Opcode op;
  uint8_t a;
  uint8_t b;
  uint8_t c;
  uint32_t x;

  int32_t sx() const { return static_cast<int32_t>(x); }
  uint16_t literal() const { return static_cast<uint16_t>(x & 0xFFFF); }
  uint16_t cache() const { return static_cast<uint16_t>(x >> 16); }
  float float_value() const {
    float f;
    std::memcpy(&f, &x, sizeof f);
    return f;
  }
};
static_assert(sizeof(Instruction) == 8);

// Register of CONCAT's operand 2 + k (k = 0..2), or kNoRegister.
inline uint8_t concat_extra_operand(const Instruction& in, int k) {
  return static_cast<uint8_t>(in.x >> (8 * k));
}

inline Instruction make_instruction(Opcode op, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint32_t x = 0) {
  return Instruction{op, a, b, c, x};
}
inline uint32_t pack_literal_cache(uint16_t literal, uint16_t cache) {
  return static_cast<uint32_t>(literal) | (static_cast<uint32_t>(cache) << 16);
}

}  // namespace sqc
