#include "function_proto.h"

#include <algorithm>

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
  return result;
}
