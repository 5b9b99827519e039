#include "proto_verifier.h"

using sqc::Opcode;

namespace {

struct Checker {
  const sqc::FunctionPrototype& p;
  std::string error;
  size_t pc = 0;

  bool Fail(const char* what) {
    if (error.empty()) error = std::string(what) + " at instruction " + std::to_string(pc);
    return false;
  }
  bool Reg(uint32_t r) { return r < p.stack_size || Fail("register out of range"); }
  bool OptReg(uint32_t r) { return r == sqc::kNoRegister || Reg(r); }
  bool Range(uint32_t first, uint32_t count) {
    return uint64_t(first) + count <= p.stack_size || Fail("register range out of range");
  }
  bool Lit(uint32_t i) { return i < p.literals.size() || Fail("literal out of range"); }
  // The interpreter indexes the prototype's cache with this slot unchecked.
  bool Cache(const sqc::Instruction& i) {
    return i.cache() < p.inline_cache_slots || Fail("inline cache slot out of range");
  }
  bool Jump(int32_t sx) {
    int64_t target = int64_t(pc) + 1 + sx;
    return (target >= 0 && target < int64_t(p.code.size())) || Fail("jump out of range");
  }

  // A call passes at least `this`.
  bool CallArguments(const sqc::Instruction& i) {
    return (i.c >= 1 || Fail("call without its `this` argument")) && Range(i.b, uint32_t(i.c) + 1);
  }

  // The interpreter stops at the first absent operand: later ones must be absent too.
  bool ConcatOperands(const sqc::Instruction& i) {
    if ((i.x >> 24) & ~(sqc::kConcatAppend >> 24)) return Fail("invalid concatenation flags");
    bool ended = false;
    for (int k = 0; k < sqc::kConcatMaxOperands - 2; k++) {
      uint8_t r = sqc::concat_extra_operand(i, k);
      if (r == sqc::kNoRegister)
        ended = true;
      else if (ended)
        return Fail("invalid concatenation operands");
      else if (!Reg(r))
        return false;
    }
    return true;
  }

  bool Instruction(const sqc::Instruction& i) {
    if (static_cast<int>(i.op) >= sqc::kOpcodeCount) return Fail("unknown opcode");
    switch (i.op) {
      case Opcode::MOVE:
      case Opcode::NEG:
      case Opcode::NOT:
      case Opcode::BNOT:
      case Opcode::TYPEOF:
      case Opcode::CLONE:
      case Opcode::RESUME:
      case Opcode::APPEND: return Reg(i.a) && Reg(i.b);
      case Opcode::LOAD_NULL: return Range(i.a, i.b);
      case Opcode::LOAD_BOOL:
      case Opcode::LOAD_INT:
      case Opcode::LOAD_FLOAT:
      case Opcode::LOAD_ROOT:
      case Opcode::GET_BASE:
      case Opcode::THROW: return Reg(i.a);
      case Opcode::NEW_TABLE:
      case Opcode::NEW_ARRAY:
        return Reg(i.a) && ((i.sx() >= 0 && i.sx() <= sqc::kMaxSizeHint) || Fail("size hint out of range"));
      case Opcode::LOAD_LITERAL:
        return Reg(i.a) && (i.sx() >= 0 || Fail("literal out of range")) && Lit(uint32_t(i.sx()));
      case Opcode::LOAD_CONST: return Reg(i.a) && Lit(i.literal());
      // The compiler never targets `this` with a name lookup (its fast path reads R[0] as it
      // writes R[a]); SET_NAME may store `this`.
      case Opcode::GET_NAME:
        return (i.a >= 1 || Fail("register out of range")) && Reg(i.a) && Lit(i.literal()) && Cache(i);
      case Opcode::SET_NAME: return Reg(i.a) && Lit(i.literal()) && Cache(i);
      case Opcode::GET_OUTER:
      case Opcode::SET_OUTER:
        return Reg(i.a) && ((i.sx() >= 0 && size_t(i.sx()) < p.outers.size()) || Fail("outer out of range"));
      case Opcode::CLOSE: return i.a <= p.stack_size || Fail("register out of range");
      case Opcode::CLOSURE: {
        if (i.sx() < 0 || size_t(i.sx()) >= p.functions.size()) return Fail("function out of range");
        uint32_t ndef = p.functions[size_t(i.sx())]->default_param_count;
        return Reg(i.a) && (ndef == 0 || Range(i.b, ndef));
      }
      case Opcode::GET:
      case Opcode::SET:
      case Opcode::NEWSLOT:
      case Opcode::DELETE:
      case Opcode::ADD:
      case Opcode::SUB:
      case Opcode::MUL:
      case Opcode::DIV:
      case Opcode::MOD:
      case Opcode::BAND:
      case Opcode::BOR:
      case Opcode::BXOR:
      case Opcode::SHL:
      case Opcode::SHR:
      case Opcode::USHR:
      case Opcode::EQ:
      case Opcode::NE:
      case Opcode::LT:
      case Opcode::LE:
      case Opcode::GT:
      case Opcode::GE:
      case Opcode::CMP3:
      case Opcode::IN:
      case Opcode::INSTANCEOF: return Reg(i.a) && Reg(i.b) && Reg(i.c);
      case Opcode::NEWSLOT_K: return Reg(i.a) && Reg(i.b) && Lit(i.literal());
      case Opcode::GET_K:
      case Opcode::SET_K: return Reg(i.a) && Reg(i.b) && Lit(i.literal()) && Cache(i);
      case Opcode::CLASS: return Reg(i.a) && OptReg(i.b) && OptReg(i.c);
      case Opcode::NEWMEMBER: return Reg(i.a) && Reg(i.b) && Reg(i.c) && OptReg(i.x & 0xFF);
      case Opcode::ADDI:
      case Opcode::SUBI: return Reg(i.a) && Reg(i.b);
      case Opcode::JMP: return Jump(i.sx());
      case Opcode::JTRUE:
      case Opcode::JFALSE:
      case Opcode::PUSHTRAP: return Reg(i.a) && Jump(i.sx());
      case Opcode::JEQ:
      case Opcode::JLT:
      case Opcode::JLE:
      case Opcode::JGT:
      case Opcode::JGE:
      case Opcode::FORINCR_JLT:
      case Opcode::FORINCR_JLE:
      case Opcode::FORINCR_JGT:
      case Opcode::FORINCR_JGE: return Reg(i.a) && Reg(i.b) && Jump(i.sx());
      case Opcode::FOREACH_PREP:
      case Opcode::FOREACH_NEXT: return Range(i.a, 4) && Jump(i.sx());
      case Opcode::CALL: return Reg(i.a) && CallArguments(i);
      case Opcode::TAILCALL: return CallArguments(i);
      case Opcode::PREPCALL: return Range(i.a, 2) && Reg(i.b) && Reg(i.c);
      case Opcode::PREPCALL_K: return Range(i.a, 2) && Reg(i.b) && Lit(i.literal()) && Cache(i);
      case Opcode::RETURN:
      case Opcode::YIELD: return OptReg(i.a);
      case Opcode::POPTRAP:
      case Opcode::LINE: return true;
      case Opcode::PREPCALL_NAME:
        return (i.a >= 1 || Fail("register out of range")) && Range(i.a, 2) && Lit(i.literal()) && Cache(i);
      case Opcode::JEQI:
      case Opcode::JLTI:
      case Opcode::JLEI:
      case Opcode::JGTI:
      case Opcode::JGEI: return Reg(i.a) && Jump(i.sx());
      case Opcode::CONCAT: return Reg(i.a) && Reg(i.b) && Reg(i.c) && ConcatOperands(i);
    }
    return Fail("unknown opcode");
  }
};

}  // namespace

ProtoVerdict sq_verify_prototype(const sqc::FunctionPrototype& p, const sqc::FunctionPrototype* enclosing) {
  using V = ProtoVerdict;
  if (p.parameter_names.empty()) return V::Refused("a function needs its `this` parameter");
  if (p.stack_size > uint32_t(sqc::kMaxRegisters)) return V::Refused("stack size too large");
  if (p.parameter_names.size() + (p.varargs ? 1 : 0) > p.stack_size)
    return V::Refused("parameters exceed the stack size");
  if (p.default_param_count >= p.parameter_names.size()) return V::Refused("too many default parameters");
  if (p.code.empty()) return V::Refused("empty function");
  if (p.inline_cache_slots > 0x10000) return V::Refused("too many inline cache slots");  // cache() is 16 bits
  for (const auto& o : p.outers) {
    if (!enclosing) return V::Refused("outer variable without an enclosing function");
    if (o.source == sqc::OuterDescriptor::Source::EnclosingRegister ? o.index >= enclosing->stack_size
                                                                    : o.index >= enclosing->outers.size())
      return V::Refused("outer variable out of range");
  }
  for (const auto& l : p.locals)
    if (l.reg >= p.stack_size) return V::Refused("local variable register out of range");
  Checker c{p, {}, 0};
  for (c.pc = 0; c.pc < p.code.size(); c.pc++) {
    // A check that refuses without naming its reason still refuses.
    if (!c.Instruction(p.code[c.pc])) {
      c.Fail("invalid operand");
      return V::Refused(c.error);
    }
  }
  for (const auto& child : p.functions) {
    ProtoVerdict verdict = sq_verify_prototype(*child, &p);
    if (!verdict.ok()) return verdict;
  }
  return V::Valid();
}
