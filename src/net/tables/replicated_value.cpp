#include "net/tables/replicated_value.h"

#include <bit>
#include <cstring>

#include "host/files/byte_order.h"

namespace Torvan {

namespace {

ReplicatedValue FourBytes(ReplicatedType type, std::uint32_t word) {
  std::uint8_t bytes[4];
  Brel::StoreU32(bytes, word);
  return ReplicatedValue{type, std::string(reinterpret_cast<const char*>(bytes), 4)};
}

// The 4-byte forms; 0 for a form that is not 4 bytes long (only a damaged replica could hold one).
std::uint32_t WordOf(const ReplicatedValue& value) {
  if (value.bytes.size() != 4) return 0;
  return Brel::LoadU32(reinterpret_cast<const std::uint8_t*>(value.bytes.data()));
}

bool IsNumber(const ReplicatedValue& value) {
  return value.type == ReplicatedType::kInteger || value.type == ReplicatedType::kFloat;
}

float AsFloat(const ReplicatedValue& number) {
  const std::uint32_t word = WordOf(number);
  if (number.type == ReplicatedType::kFloat) return std::bit_cast<float>(word);
  return static_cast<float>(static_cast<std::int32_t>(word));
}

}  // namespace

ReplicatedValue ReplicatedValue::Integer(std::int32_t value) {
  return FourBytes(ReplicatedType::kInteger, static_cast<std::uint32_t>(value));
}

ReplicatedValue ReplicatedValue::Float(float value) {
  return FourBytes(ReplicatedType::kFloat, std::bit_cast<std::uint32_t>(value));
}

ReplicatedValue ReplicatedValue::Bool(bool value) { return FourBytes(ReplicatedType::kBool, value ? 1 : 0); }

ReplicatedValue ReplicatedValue::String(std::string_view value) {
  return ReplicatedValue{ReplicatedType::kString, std::string(value)};
}

bool ComparesEqual(const ReplicatedValue& a, const ReplicatedValue& b) {
  if (a.type == b.type) return a.bytes == b.bytes;
  return IsNumber(a) && IsNumber(b) && AsFloat(a) == AsFloat(b);
}

std::optional<ReplicatedValue> ReadReplicatedValue(HSQUIRRELVM vm, SQInteger idx) {
  switch (sq_gettype(vm, idx)) {
    case OT_INTEGER: {
      SQInteger value = 0;
      sq_getinteger(vm, idx, &value);
      return ReplicatedValue::Integer(static_cast<std::int32_t>(value));
    }
    case OT_FLOAT: {
      SQFloat value = 0;
      sq_getfloat(vm, idx, &value);
      return ReplicatedValue::Float(static_cast<float>(value));
    }
    case OT_BOOL: {
      SQBool value = SQFalse;
      sq_getbool(vm, idx, &value);
      return ReplicatedValue::Bool(value != SQFalse);
    }
    case OT_STRING: {
      const SQChar* text = nullptr;
      sq_getstring(vm, idx, &text);
      return ReplicatedValue::String(std::string_view(text, static_cast<std::size_t>(sq_getsize(vm, idx))));
    }
    default: return std::nullopt;
  }
}

void PushReplicatedValue(HSQUIRRELVM vm, const ReplicatedValue& value) {
  switch (value.type) {
    case ReplicatedType::kInteger: sq_pushinteger(vm, static_cast<std::int32_t>(WordOf(value))); return;
    case ReplicatedType::kFloat: sq_pushfloat(vm, std::bit_cast<float>(WordOf(value))); return;
    case ReplicatedType::kBool: sq_pushbool(vm, WordOf(value) != 0 ? SQTrue : SQFalse); return;
    case ReplicatedType::kString:
      sq_pushstring(vm, value.bytes.data(), static_cast<SQInteger>(value.bytes.size()));
      return;
  }
  sq_pushnull(vm);
}

std::optional<std::string> ReadReplicatedKey(HSQUIRRELVM vm, SQInteger idx) {
  switch (sq_gettype(vm, idx)) {
    case OT_STRING: {
      const SQChar* text = nullptr;
      sq_getstring(vm, idx, &text);
      return std::string(text, static_cast<std::size_t>(sq_getsize(vm, idx)));
    }
    case OT_INTEGER: {
      SQInteger value = 0;
      sq_getinteger(vm, idx, &value);
      return std::to_string(value);
    }
    default: return std::nullopt;
  }
}

std::string QuotedKey(std::string_view key) {
  constexpr std::size_t kShown = 40;
  std::string quoted(1, '\'');
  quoted.append(key.substr(0, kShown));
  if (key.size() > kShown) quoted.append("...");
  quoted.push_back('\'');
  return quoted;
}

}  // namespace Torvan
