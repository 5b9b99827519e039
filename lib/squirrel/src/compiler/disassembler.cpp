#include <cstdio>
#include <string>

#include "compiler.h"

namespace sqc {
namespace {

// Listing layout: a header per prototype, then one line per instruction:
//   "  <pc>  <line>  <MNEMONIC> <operands>"
// where operands print as rN for registers, L<i>(value) for literals, c<i> for cache slots,
// -> <target> for jumps and plain numbers otherwise. Nested prototypes follow, indented by name.

std::string literal_text(const Literal& l) {
  char buf[64];
  switch (l.kind) {
    case Literal::Kind::Null: return "null";
    case Literal::Kind::Bool: return l.integer ? "true" : "false";
    case Literal::Kind::Integer: std::snprintf(buf, sizeof buf, "%d", l.integer); return buf;
    case Literal::Kind::Float:
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(l.number));
      return buf;
    case Literal::Kind::String: {
      std::string s = "\"";
      for (unsigned char c : l.string) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
          s.push_back(static_cast<char>(c));
        } else {
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          s += buf;
        }
      }
      return s + "\"";
    }
  }
  return "?";
}

std::string reg(uint32_t r) { return r == kNoRegister ? std::string("-") : "r" + std::to_string(r); }

std::string lit(const FunctionPrototype& p, uint32_t i) {
  std::string s = "L" + std::to_string(i);
  if (i < p.literals.size()) s += "(" + literal_text(p.literals[i]) + ")";
  return s;
}

std::string operands(const FunctionPrototype& p, uint32_t pc) {
  const Instruction& in = p.code[pc];
  auto target = [&] { return "-> " + std::to_string(static_cast<int64_t>(pc) + 1 + in.sx()); };
  auto access = [&] { return lit(p, in.literal()) + " c" + std::to_string(in.cache()); };
  switch (in.op) {
    case Opcode::LOAD_NULL: return reg(in.a) + " x" + std::to_string(in.b);
    case Opcode::LOAD_BOOL: return reg(in.a) + (in.b ? " true" : " false");
    case Opcode::LOAD_INT: return reg(in.a) + " " + std::to_string(in.sx());
    case Opcode::LOAD_FLOAT: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(in.float_value()));
      return reg(in.a) + " " + buf;
    }
    case Opcode::LOAD_LITERAL:
    case Opcode::LOAD_CONST: return reg(in.a) + " " + lit(p, in.x);
    case Opcode::LOAD_ROOT:
    case Opcode::GET_BASE:
    case Opcode::CLOSE:
    case Opcode::THROW:
    case Opcode::RETURN:
    case Opcode::YIELD: return reg(in.a);
    case Opcode::GET_OUTER:
    case Opcode::SET_OUTER: return reg(in.a) + " O" + std::to_string(in.x);
    case Opcode::CLOSURE: return reg(in.a) + " F" + std::to_string(in.x) + " defaults " + reg(in.b);
    case Opcode::GET_K:
    case Opcode::SET_K:
    case Opcode::PREPCALL_K: return reg(in.a) + " " + reg(in.b) + " " + access();
    case Opcode::NEWSLOT_K: return reg(in.a) + " " + reg(in.b) + " " + lit(p, in.x);
    case Opcode::GET_NAME:
    case Opcode::SET_NAME:
    case Opcode::PREPCALL_NAME: return reg(in.a) + " " + access();
    case Opcode::JEQI:
    case Opcode::JLTI:
    case Opcode::JLEI:
    case Opcode::JGTI:
    case Opcode::JGEI:
      return reg(in.a) + " " + std::to_string(static_cast<int8_t>(in.b)) + (in.c ? " true " : " false ") +
             target();
    case Opcode::NEW_TABLE:
    case Opcode::NEW_ARRAY: return reg(in.a) + " size " + std::to_string(in.x);
    case Opcode::NEWMEMBER:
      return reg(in.a) + " " + reg(in.b) + " " + reg(in.c) + " attrs " + reg(in.x & 0xFF) +
             ((in.x & kMemberStaticFlag) ? " static" : "");
    case Opcode::ADDI:
    case Opcode::SUBI: return reg(in.a) + " " + reg(in.b) + " " + std::to_string(in.sx());
    case Opcode::JMP: return target();
    case Opcode::JTRUE:
    case Opcode::JFALSE:
    case Opcode::PUSHTRAP:
    case Opcode::FOREACH_PREP:
    case Opcode::FOREACH_NEXT: return reg(in.a) + " " + target();
    case Opcode::JEQ:
    case Opcode::JLT:
    case Opcode::JLE:
    case Opcode::JGT:
    case Opcode::JGE: return reg(in.a) + " " + reg(in.b) + (in.c ? " true " : " false ") + target();
    case Opcode::FORINCR_JLT:
    case Opcode::FORINCR_JLE:
    case Opcode::FORINCR_JGT:
    case Opcode::FORINCR_JGE:
      return reg(in.a) + " " + reg(in.b) + " step " + std::to_string(static_cast<int8_t>(in.c)) + " " +
             target();
    case Opcode::CALL: return reg(in.a) + " " + reg(in.b) + " nargs " + std::to_string(in.c);
    case Opcode::TAILCALL: return reg(in.b) + " nargs " + std::to_string(in.c);
    case Opcode::CONCAT: {
      std::string s = reg(in.a) + " " + reg(in.b) + " " + reg(in.c);
      for (int k = 0; k < kConcatMaxOperands - 2 && concat_extra_operand(in, k) != kNoRegister; ++k)
        s += " " + reg(concat_extra_operand(in, k));
      return s + ((in.x & kConcatAppend) ? " append" : "");
    }
    case Opcode::POPTRAP:
    case Opcode::LINE: return std::to_string(in.x);
    case Opcode::APPEND:
    case Opcode::MOVE:
    case Opcode::NEG:
    case Opcode::NOT:
    case Opcode::BNOT:
    case Opcode::TYPEOF:
    case Opcode::CLONE:
    case Opcode::RESUME: return reg(in.a) + " " + reg(in.b);
    default: return reg(in.a) + " " + reg(in.b) + " " + reg(in.c);
  }
}

void dump(const FunctionPrototype& p, const std::string& path, std::string& out) {
  out += "function " + path + " (" + p.source_name + ")";
  out += " params";
  for (const auto& n : p.parameter_names) out += " " + n;
  if (p.varargs) out += " ...";
  out += " defaults " + std::to_string(p.default_param_count);
  out += " stack " + std::to_string(p.stack_size);
  out += " caches " + std::to_string(p.inline_cache_slots);
  if (p.is_generator) out += " generator";
  out += "\n";
  for (size_t i = 0; i < p.outers.size(); ++i) {
    const auto& o = p.outers[i];
    out += "  outer O" + std::to_string(i) + " " + o.name +
           (o.source == OuterDescriptor::Source::EnclosingRegister ? " from r" : " from O") +
           std::to_string(o.index) + "\n";
  }
  for (uint32_t pc = 0; pc < p.code.size(); ++pc) {
    char head[48];
    std::snprintf(head, sizeof head, "  %4u  %4d  ", pc, p.line_of(pc));
    out += head;
    out += opcode_name(p.code[pc].op);
    std::string ops = operands(p, pc);
    if (!ops.empty()) out += " " + ops;
    out += "\n";
  }
  for (size_t i = 0; i < p.functions.size(); ++i) {
    const auto& f = *p.functions[i];
    dump(f, path + "/F" + std::to_string(i) + (f.name ? ":" + *f.name : ""), out);
  }
}

}  // namespace

std::string disassemble(const FunctionPrototype& prototype) {
  std::string out;
  dump(prototype, prototype.name.value_or("anonymous"), out);
  return out;
}

}  // namespace sqc
