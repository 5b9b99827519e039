#include "function_proto.h"

#include <algorithm>
#include <vector>

#include "vm.h"

int32_t SQFunctionProto::LineOf(uint32_t pc) const {
  auto after = std::upper_bound(lines.begin(), lines.end(), pc,
                                [](uint32_t p, const sqc::LineInfo& e) { return p < e.pc; });
  if (after == lines.begin()) return 0;
  return std::prev(after)->line;
}

static Value literal_value(SQSharedState* ss, const sqc::Literal& l) {
  switch (l.kind) {
    case sqc::Literal::Kind::Null: return Value();
    case sqc::Literal::Kind::Bool: return Value::Bool(l.integer != 0);
    case sqc::Literal::Kind::Integer: return Value(SQInteger(l.integer));
    case sqc::Literal::Kind::Float: return Value(SQFloat(l.number));
    case sqc::Literal::Kind::String: return ss->Str(l.string);
  }
  return Value();
}

namespace {

using sqc::Opcode;

// Jumps that write no register: JMP, the conditional jumps and the compare-and-jumps.
bool plain_jump(Opcode op) {
  return (op >= Opcode::JMP && op <= Opcode::JGE) || (op >= Opcode::JEQI && op <= Opcode::JGEI);
}
bool has_jump(Opcode op) {
  return plain_jump(op) || (op >= Opcode::FORINCR_JLT && op <= Opcode::FOREACH_NEXT) ||
         op == Opcode::PUSHTRAP;
}
static_assert(int(Opcode::JGE) - int(Opcode::JMP) == 7 && int(Opcode::JGEI) - int(Opcode::JEQI) == 4 &&
              int(Opcode::FOREACH_NEXT) - int(Opcode::FORINCR_JLT) == 5);

// One past the highest register `in` may write, for the return bounds below. Over-counting is
// harmless (a return tests a few more registers); missing a write would leak a reference.
uint32_t written_end(const sqc::FunctionPrototype& p, const sqc::Instruction& in) {
  auto end_of = [](uint32_t r) { return r == sqc::kNoRegister ? 0u : r + 1; };
  if (plain_jump(in.op)) return 0;
  switch (in.op) {
    case Opcode::POPTRAP:
    case Opcode::LINE:
    case Opcode::RETURN:
    case Opcode::THROW:
    case Opcode::CLOSE:
    case Opcode::SET:
    case Opcode::SET_K:
    case Opcode::NEWSLOT:
    case Opcode::NEWSLOT_K:
    case Opcode::SET_NAME:
    case Opcode::SET_OUTER:
    case Opcode::APPEND:
    case Opcode::NEWMEMBER: return 0;
    case Opcode::LOAD_NULL: return uint32_t(in.a) + in.b;
    case Opcode::FOREACH_PREP:
    case Opcode::FOREACH_NEXT: return uint32_t(in.a) + 4;
    case Opcode::PREPCALL:
    case Opcode::PREPCALL_K:
    case Opcode::PREPCALL_NAME: return uint32_t(in.a) + 2;
    // The call window too: the callee's frame releases what it held, but counting it is cheap.
    case Opcode::CALL: return std::max(end_of(in.a), uint32_t(in.b) + in.c + 1);
    case Opcode::TAILCALL: return uint32_t(in.b) + in.c + 1;
    // A closure's outers reach this frame's registers: count them as written here.
    case Opcode::CLOSURE: {
      uint32_t end = end_of(in.a);
      if (in.sx() >= 0 && size_t(in.sx()) < p.functions.size())
        for (const auto& o : p.functions[size_t(in.sx())]->outers)
          if (o.source == sqc::OuterDescriptor::Source::EnclosingRegister) end = std::max(end, o.index + 1);
      return end;
    }
    default: return std::max({end_of(in.a), end_of(in.b), end_of(in.c)});
  }
}

#ifdef NDEBUG
constexpr uint32_t kMinSkippedRegisters = 8;
#else
constexpr uint32_t kMinSkippedRegisters = 0;  // debug builds check every bound (vm.h)
#endif

// Writes into each RETURN's x how many registers from R[0] up a path to it can have written
// (see sq_return_bound). The frame's entry state is its bound arguments; a handler may be
// entered from anywhere in its try block, so it starts from every register; a RETURN no path
// reaches (the resume point of a suspended tail call) keeps them all.
void set_return_bounds(SQFunctionProto* f, const sqc::FunctionPrototype& p) {
  const uint32_t all = f->stack_size - 1;  // the spare register is never released (vm.h)
  const size_t n = f->code.size();
  std::vector<int32_t> reached(n, -1);  // registers written on some path to each pc; -1: none reaches
  std::vector<size_t> work;
  auto reach = [&](int64_t pc, uint32_t written) {
    if (pc < 0 || pc >= int64_t(n) || int32_t(written) <= reached[size_t(pc)]) return;
    reached[size_t(pc)] = int32_t(written);
    work.push_back(size_t(pc));
  };
  reach(0, std::min(all, f->nparams + (f->varargs ? 1u : 0u)));
  while (!work.empty()) {
    size_t pc = work.back();
    work.pop_back();
    const sqc::Instruction& in = f->code[pc];
    uint32_t written = std::max(uint32_t(reached[pc]), std::min(all, written_end(p, in)));
    if (in.op == Opcode::RETURN) continue;
    if (has_jump(in.op)) reach(int64_t(pc) + 1 + in.sx(), in.op == Opcode::PUSHTRAP ? all : written);
    if (in.op != Opcode::JMP) reach(int64_t(pc) + 1, written);
  }
  // A return that would skip only a few registers tests them all: how many the release loop
  // runs then varies between the returns of one function, a branch that costs more when
  // mispredicted than testing a handful of registers.
  for (size_t pc = 0; pc < n; pc++) {
    if (f->code[pc].op != Opcode::RETURN) continue;
    uint32_t bound = reached[pc] < 0 ? all : uint32_t(reached[pc]);
    f->code[pc].x = all - bound >= kMinSkippedRegisters ? bound : all;
  }
}

}  // namespace

Value sq_build_proto(SQSharedState* ss, const sqc::FunctionPrototype& p) {
  SQFunctionProto* f = new SQFunctionProto();
  Value result = Value::Ref(OT_FUNCPROTO, f);
  f->code = p.code;
  for (auto& in : f->code)
    if (sq_has_operand_offsets(in.op)) sq_set_operand_offsets(in);
  for (const auto& l : p.literals) f->literals.push_back(literal_value(ss, l));
  for (const auto& child : p.functions) f->functions.push_back(sq_build_proto(ss, *child));
  for (const auto& n : p.parameter_names) f->parameter_names.push_back(ss->Str(n));
  f->nparams = uint32_t(p.parameter_names.size());
  f->default_param_count = p.default_param_count;
  f->varargs = p.varargs;
  for (const auto& o : p.outers) f->outers.push_back({o.source, o.index, ss->Str(o.name)});
  for (const auto& l : p.locals) f->locals.push_back({ss->Str(l.name), l.reg, l.start_pc, l.end_pc});
  f->lines = p.lines;
  // One spare register: the interpreter may use R[stack_size] as scratch for calls.
  f->stack_size = std::max<uint32_t>(p.stack_size, f->nparams + (p.varargs ? 1 : 0)) + 1;
  f->is_generator = p.is_generator;
  f->plain_nargs = p.varargs || p.is_generator ? -1 : int32_t(f->nparams);
  f->inline_cache_slots = p.inline_cache_slots;
  f->cache.assign(p.inline_cache_slots, -1);
  f->site_cache.resize(p.inline_cache_slots);
  if (p.name) f->name = ss->Str(*p.name);
  f->source_name = ss->Str(p.source_name);
  if (f->code.empty() || f->code.back().op != sqc::Opcode::RETURN)
    f->code.push_back(sqc::make_instruction(sqc::Opcode::RETURN, sqc::kNoRegister));
  // Resume point of a tail call into a native that suspended: return the spare register.
  f->code.push_back(
      sqc::make_instruction(sqc::Opcode::RETURN, uint8_t(std::min<uint32_t>(f->stack_size - 1, 254))));
  set_return_bounds(f, p);
  return result;
}
