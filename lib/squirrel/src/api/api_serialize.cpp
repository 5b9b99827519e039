// C API: closure serialisation (sq_writeclosure / sq_readclosure).
//
// Stream layout (little-endian):
//   u16 0xFAFA tag | u32 char size (1) | u32 integer size (4) | u32 float size (4)
//   prototype (below) | u32 'TAIL'
// prototype:
//   value name | string source | u32 n + n * 8-byte instructions | u32 n + n * value literals
//   u32 n + n * prototype | u32 n + n * string parameter names | u32 default count | u8 varargs
//   u32 n + n * (u8 source, u32 index, string name) outers
//   u32 n + n * (string name, u32 reg, u32 start, u32 end) locals
//   u32 n + n * (u32 pc, i32 line) lines | u32 stack size | u8 generator | u32 cache slots
// value: u8 kind (0 null, 1 bool, 2 integer, 3 float, 4 string) + i32 / f32 / string
// string: u32 length + bytes
// Reading checks every count against a limit and the verifier checks every operand before the
// prototype becomes a closure, so a damaged stream is refused with an error.
#include <cstring>
#include <string>

#include "../vm/proto_verifier.h"
#include "api_internal.h"

namespace {

constexpr uint32_t kTail = 0x5441494C;  // "TAIL"
constexpr uint32_t kMaxCount = 1u << 24;

struct Writer {
  SQWRITEFUNC write;
  SQUserPointer up;
  bool ok = true;
  void Bytes(const void* p, size_t n) {
    if (ok && n && write(up, const_cast<void*>(p), SQInteger(n)) != SQInteger(n)) ok = false;
  }
  void U8(uint8_t x) { Bytes(&x, 1); }
  void U32(uint32_t x) { Bytes(&x, 4); }
  void Str(const Value& s) {
    U32(uint32_t(s._unVal.pString->len));
    Bytes(s._unVal.pString->data, size_t(s._unVal.pString->len));
  }
  void Val(const Value& v) {
    switch (v._type) {
      case OT_BOOL:
        U8(1);
        U32(uint32_t(v._unVal.nInteger));
        break;
      case OT_INTEGER:
        U8(2);
        U32(uint32_t(v._unVal.nInteger));
        break;
      case OT_FLOAT:
        U8(3);
        Bytes(&v._unVal.fFloat, 4);
        break;
      case OT_STRING:
        U8(4);
        Str(v);
        break;
      default: U8(0); break;
    }
  }
  void Proto(const SQFunctionProto* p) {
    Val(p->name);
    Str(p->source_name);
    // The runtime form carries one spare register and one extra trailing RETURN (function_proto.cpp).
    U32(uint32_t(p->code.size() - 1));
    Bytes(p->code.data(), (p->code.size() - 1) * sizeof(sqc::Instruction));
    U32(uint32_t(p->literals.size()));
    for (auto& l : p->literals) Val(l);
    U32(uint32_t(p->functions.size()));
    for (auto& f : p->functions) Proto(f._unVal.pFunctionProto);
    U32(uint32_t(p->parameter_names.size()));
    for (auto& n : p->parameter_names) Str(n);
    U32(p->default_param_count);
    U8(p->varargs ? 1 : 0);
    U32(uint32_t(p->outers.size()));
    for (auto& o : p->outers) {
      U8(uint8_t(o.source));
      U32(o.index);
      Str(o.name);
    }
    U32(uint32_t(p->locals.size()));
    for (auto& l : p->locals) {
      Str(l.name);
      U32(l.reg);
      U32(l.start_pc);
      U32(l.end_pc);
    }
    U32(uint32_t(p->lines.size()));
    for (auto& l : p->lines) {
      U32(l.pc);
      U32(uint32_t(l.line));
    }
    U32(p->stack_size - 1);
    U8(p->is_generator ? 1 : 0);
    U32(p->inline_cache_slots);
  }
};

struct Reader {
  SQREADFUNC read;
  SQUserPointer up;
  std::string error;
  int depth = 0;
  bool Bytes(void* p, size_t n) {
    if (!error.empty()) return false;
    if (n && read(up, p, SQInteger(n)) != SQInteger(n)) {
      error = "io error";
      return false;
    }
    return true;
  }
  uint8_t U8() {
    uint8_t x = 0;
    Bytes(&x, 1);
    return x;
  }
  uint32_t U32() {
    uint32_t x = 0;
    Bytes(&x, 4);
    return x;
  }
  uint32_t Count() {
    uint32_t n = U32();
    if (n > kMaxCount) {
      if (error.empty()) error = "invalid count in the closure stream";
      return 0;
    }
    return n;
  }
  std::string Str() {
    uint32_t n = U32();
    if (n > uint32_t(kMaxContainerSize)) {
      if (error.empty()) error = "invalid string in the closure stream";
      return {};
    }
    std::string s;
    // Grow while reading so a lying length cannot force a huge allocation up front.
    char buf[4096];
    while (n > 0 && error.empty()) {
      size_t chunk = n < sizeof buf ? n : sizeof buf;
      if (!Bytes(buf, chunk)) break;
      s.append(buf, chunk);
      n -= uint32_t(chunk);
    }
    return s;
  }
  sqc::Literal Val() {
    switch (U8()) {
      case 0: return sqc::Literal::null();
      case 1: return sqc::Literal::boolean(U32() != 0);
      case 2: return sqc::Literal::of_integer(int32_t(U32()));
      case 3: {
        float f = 0;
        Bytes(&f, 4);
        return sqc::Literal::of_float(f);
      }
      case 4: return sqc::Literal::of_string(Str());
      default:
        if (error.empty()) error = "invalid value in the closure stream";
        return {};
    }
  }
  std::unique_ptr<sqc::FunctionPrototype> Proto() {
    if (++depth > 200) {
      error = "closure stream nested too deeply";
      return nullptr;
    }
    auto p = std::make_unique<sqc::FunctionPrototype>();
    sqc::Literal name = Val();
    if (name.kind == sqc::Literal::Kind::String) p->name = name.string;
    p->source_name = Str();
    for (uint32_t n = Count(), i = 0; i < n && error.empty(); i++) {
      sqc::Instruction ins;
      Bytes(&ins, sizeof ins);
      p->code.push_back(ins);
    }
    for (uint32_t n = Count(), i = 0; i < n && error.empty(); i++) p->literals.push_back(Val());
    for (uint32_t n = Count(), i = 0; i < n && error.empty(); i++) {
      auto child = Proto();
      if (child) p->functions.push_back(std::move(child));
    }
    for (uint32_t n = Count(), i = 0; i < n && error.empty(); i++) p->parameter_names.push_back(Str());
    p->default_param_count = U32();
    p->varargs = U8() != 0;
    for (uint32_t n = Count(), i = 0; i < n && error.empty(); i++) {
      sqc::OuterDescriptor o;
      uint8_t src = U8();
      if (src > 1 && error.empty()) error = "invalid outer in the closure stream";
      o.source = sqc::OuterDescriptor::Source(src);
      o.index = U32();
      o.name = Str();
      p->outers.push_back(std::move(o));
    }
    for (uint32_t n = Count(), i = 0; i < n && error.empty(); i++) {
      sqc::LocalVariableInfo l;
      l.name = Str();
      l.reg = U32();
      l.start_pc = U32();
      l.end_pc = U32();
      p->locals.push_back(std::move(l));
    }
    for (uint32_t n = Count(), i = 0; i < n && error.empty(); i++) {
      sqc::LineInfo l;
      l.pc = U32();
      l.line = int32_t(U32());
      p->lines.push_back(l);
    }
    p->stack_size = U32();
    p->is_generator = U8() != 0;
    p->inline_cache_slots = U32();
    // The VM allocates by these two; refuse them here, whatever the verifier later says.
    if (error.empty() && (p->stack_size > uint32_t(sqc::kMaxRegisters) || p->inline_cache_slots > 0x10000))
      error = "invalid size in the closure stream";
    depth--;
    return error.empty() ? std::move(p) : nullptr;
  }
};

}  // namespace

SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) {
  if (v->top <= v->api_base) return sq_api_error(v, "not enough parameters");
  Value c = v->stack[v->top - 1];
  if (c._type != OT_CLOSURE)
    return sq_api_error(v, "wrong argument type, expected 'function' got 'function'");
  if (c._unVal.pClosure->outer_count != 0)
    return sq_api_error(v, "a closure with free valiables bound it cannot be serialized");
  Writer w{writef, up};
  uint16_t tag = SQ_BYTECODE_STREAM_TAG;
  w.Bytes(&tag, 2);
  w.U32(sizeof(SQChar));
  w.U32(sizeof(SQInteger));
  w.U32(sizeof(SQFloat));
  w.Proto(c._unVal.pClosure->Proto());
  w.U32(kTail);
  return w.ok ? SQ_OK : sq_api_error(v, "io error");
}

SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) {
  return sq_api_guard(v, [&]() -> SQRESULT {
    Reader r{readf, up, {}, 0};
    uint16_t tag = 0;
    r.Bytes(&tag, 2);
    if (!r.error.empty() || tag != SQ_BYTECODE_STREAM_TAG) return sq_api_error(v, "invalid stream");
    if (r.U32() != sizeof(SQChar)) return sq_api_error(v, "invalid stream: char size mismatch");
    if (r.U32() != sizeof(SQInteger)) return sq_api_error(v, "invalid stream: integer size mismatch");
    if (r.U32() != sizeof(SQFloat)) return sq_api_error(v, "invalid stream: float size mismatch");
    auto proto = r.Proto();
    if (r.error.empty() && r.U32() != kTail && r.error.empty()) r.error = "invalid stream: missing tail";
    if (!r.error.empty() || !proto)
      return sq_api_error(v, r.error.empty() ? "invalid stream" : r.error.c_str());
    ProtoVerdict verdict = sq_verify_prototype(*proto);
    if (!verdict.ok()) return sq_api_error(v, ("invalid closure: " + verdict.reason()).c_str());
    if (!sq_api_room(v, 1)) return SQ_ERROR;
    Value p = sq_build_proto(v->ss, *proto);
    v->stack[v->top++] = Value::Ref(OT_CLOSURE, SQClosure::Make(v->ss, p._unVal.pFunctionProto, 0));
    return SQ_OK;
  });
}
