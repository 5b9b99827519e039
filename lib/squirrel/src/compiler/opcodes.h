#pragma once

// The instruction set shared by the compiler and the VM.
//
// Instruction format: every instruction is 8 bytes.
//
//   byte 0     op   the opcode
//   byte 1     a    8-bit operand, usually a register (the destination when there is one)
//   byte 2     b    8-bit operand, usually a register
//   byte 3     c    8-bit operand, a register, a count or a flag
//   bytes 4-7  x    32-bit operand, read one of three ways:
//                     sx()        signed 32-bit: jump offset, integer immediate, float bits, index
//                     literal()   low 16 bits: index into the prototype's literals
//                     cache()     high 16 bits: inline-cache slot of this access site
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
// Each opcode's effect, in list order (truthy(v) is the test of a condition: false for null, 0,
// 0.0, -0.0 and false; "full get" follows delegates, default delegates and _get; "generic"
// arithmetic covers strings, mixed numbers and metamethods with the usual error texts):
//
//   MOVE          a b        R[a] = R[b]
//   LOAD_NULL     a b        R[a .. a+b-1] = null
//   LOAD_BOOL     a b        R[a] = (b != 0)
//   LOAD_INT      a sx       R[a] = sx (integer)
//   LOAD_FLOAT    a sx       R[a] = float whose IEEE bits are sx
//   LOAD_LITERAL  a sx       R[a] = L[sx]
//   LOAD_ROOT     a          R[a] = the running VM's current root table
//   LOAD_CONST    a lit      R[a] = const table [L[lit]] read at run time (entries the compiler
//                            could not inline: non-literal values placed there by the host)
//   GET_BASE      a          R[a] = base class of the class the running closure is a member of,
//                            or null (the VM records the owner when a class member is stored)
//   GET_OUTER     a sx       R[a] = O[sx]
//   SET_OUTER     a sx       O[sx] = R[a]
//   CLOSE         a          close every open outer that refers to a register >= a of this frame
//   CLOSURE       a b sx     R[a] = new closure of F[sx]; its outers are captured as F[sx].outers
//                            describes; its default values are R[b .. b+F[sx].default_param_count-1]
//                            (b is unused when there are none)
//   GET           a b c      R[a] = R[b][R[c]] (full get)
//   SET           a b c      R[a][R[b]] = R[c]
//   NEWSLOT       a b c      R[a][R[b]] <- R[c]
//   DELETE        a b c      R[a] = delete R[b][R[c]]
//   GET_K         a b lit cache  R[a] = R[b][L[lit]] (full get)
//   SET_K         a b lit cache  R[a][L[lit]] = R[b]
//   NEWSLOT_K     a b lit    R[a][L[lit]] <- R[b]
//   GET_NAME      a lit cache  R[a] = this.L[lit] when that full get finds it, else
//                            root.L[lit] when present, else error "the index 'NAME' does not exist"
//   SET_NAME      a lit cache  this.L[lit] = R[a] when `this` has that slot (delegates included),
//                            else root.L[lit] = R[a] when root has it, else the same error
//   NEW_TABLE     a sx       R[a] = new table, sx = expected slot count (a hint)
//   NEW_ARRAY     a sx       R[a] = new empty array, sx = expected element count (a hint)
//   APPEND        a b        R[a].append(R[b]) (R[a] is an array built by NEW_ARRAY)
//   CLASS         a b c      R[a] = new class; b = base class register or kNoRegister;
//                            c = attribute table register or kNoRegister (class-level attributes)
//   NEWMEMBER     a b c sx   member R[b] of class R[a] <- R[c]; sx bits 0-7 = attribute table
//                            register or kNoRegister, bit 8 = static (through _newmember if any)
//   ADD SUB MUL DIV MOD  a b c   R[a] = R[b] op R[c] (generic)
//   ADDI          a b sx     R[a] = R[b] + sx (generic, sx as an integer right operand)
//   SUBI          a b sx     R[a] = R[b] - sx (generic, sx as an integer right operand)
//   NEG           a b        R[a] = -R[b] (numbers, or _unm)
//   NOT           a b        R[a] = !truthy(R[b]) (bool)
//   BNOT          a b        R[a] = ~R[b] (integers only)
//   BAND BOR BXOR SHL SHR USHR  a b c  R[a] = R[b] op R[c] (integers only; counts masked & 31)
//   EQ NE         a b c      R[a] = (R[b] == R[c]) / != (bool, never a metamethod)
//   LT LE GT GE   a b c      R[a] = R[b] op R[c] (bool, _cmp on the left operand)
//   CMP3          a b c      R[a] = R[b] <=> R[c] (integer)
//   IN            a b c      R[a] = R[b] in R[c] (bool)
//   INSTANCEOF    a b c      R[a] = R[b] instanceof R[c] (bool)
//   TYPEOF        a b        R[a] = typeof R[b]
//   CLONE         a b        R[a] = clone R[b]
//   RESUME        a b        R[a] = resume R[b]
//   JMP           sx         pc += sx
//   JTRUE         a sx       if truthy(R[a]) pc += sx
//   JFALSE        a sx       if !truthy(R[a]) pc += sx
//   JEQ           a b c sx   if ((R[a] == R[b]) == (c != 0)) pc += sx
//   JLT JLE JGT JGE  a b c sx  if ((R[a] op R[b]) == (c != 0)) pc += sx (comparison as LT..GE)
//   FORINCR_JLT   a b c sx   R[a] = R[a] + int8(c) (generic; a negative step is a subtraction
//                            of -step for error texts); if R[a] < R[b] pc += sx
//   FORINCR_JLE FORINCR_JGT FORINCR_JGE  the same with <=, >, >=
//   FOREACH_PREP  a sx       error "cannot iterate TYPE" unless R[a] is iterable; R[a+1] =
//                            initial iterator state; pc += sx (to the loop's FOREACH_NEXT)
//   FOREACH_NEXT  a sx       advance R[a+1] over container R[a]; when there is an element:
//                            R[a+2] = key, R[a+3] = value, pc += sx; otherwise fall through
//   CALL          a b c      R[a] = R[b](this = R[b+1], args R[b+2 .. b+c]); c = nargs
//   TAILCALL      b c        return R[b](this = R[b+1], args R[b+2 .. b+c]), dropping this frame
//   PREPCALL      a b c      t = R[b]; R[a] = t[R[c]] (full get); R[a+1] = t
//   PREPCALL_K    a b lit cache  t = R[b]; R[a] = t[L[lit]] (full get); R[a+1] = t
//   RETURN        a          return R[a], or null when a == kNoRegister
//   YIELD         a          suspend the generator handing out R[a], or null when a == kNoRegister
//   PUSHTRAP      a sx       install a handler: an exception while it is installed stores the
//                            thrown value in R[a] and continues at pc + 1 + sx
//   POPTRAP       sx         remove the sx most recently installed handlers of this frame
//   THROW         a          throw R[a]
//   LINE          sx         debug-hook line event for line sx (only emitted with debug info)
//   PREPCALL_NAME a lit cache  R[a] = the GET_NAME lookup of L[lit]; R[a+1] = R[0] (bare `f(...)`)
//   JEQI          a b c sx   if ((R[a] == int8(b)) == (c != 0)) pc += sx
//   JLTI JLEI JGTI JGEI  a b c sx  if ((R[a] op int8(b)) == (c != 0)) pc += sx (as JLT..JGE with
//                            the integer int8(b) as the right operand)
//   CONCAT        a b c x    R[a] = R[b] + R[c] + R[x0] + R[x1] + R[x2], the generic `+` step by
//                            step from the left; x0..x2 are bytes 0-2 of x, registers until the
//                            first kNoRegister (the rest are kNoRegister too). With kConcatAppend
//                            set in x: R[a] = R[a] + (that sum), R[a] read after the sum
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
