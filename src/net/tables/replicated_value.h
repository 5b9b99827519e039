#pragma once
// The values a replicated table carries: integer, float, bool and string, each kept in its replicated
// form (the bytes an update record holds), and the limits every replica keeps to.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "squirrel.h"

namespace Torvan {

// The type codes of update records.
enum class ReplicatedType : std::uint8_t { kInteger = 0, kFloat = 1, kBool = 2, kString = 3 };

// Both lengths travel in one byte.
inline constexpr std::size_t kMaxReplicatedKeyBytes = 255;
inline constexpr std::size_t kMaxReplicatedStringBytes = 255;
// What one replica holds at most, so a peer cannot grow it without bound; the bytes count keys and
// values together.
inline constexpr std::size_t kMaxReplicaKeys = 4096;
inline constexpr std::size_t kMaxReplicaBytes = 1u << 20;

struct ReplicatedValue {
  ReplicatedType type = ReplicatedType::kInteger;
  // Integer, float and bool: 4 bytes, little-endian (bool 1 or 0); string: its bytes, no terminator.
  std::string bytes;

  static ReplicatedValue Integer(std::int32_t value);
  static ReplicatedValue Float(float value);
  static ReplicatedValue Bool(bool value);
  static ReplicatedValue String(std::string_view value);
};

// Squirrel's ==: same kinds by value (floats by bit pattern, strings by bytes), an integer and a float
// by numeric value, other mixed kinds never.
bool ComparesEqual(const ReplicatedValue& a, const ReplicatedValue& b);

// The value at `idx` in its replicated form; nullopt for kinds that have none (null, tables, arrays,
// instances, functions...). Strings are taken whole, whatever their length.
std::optional<ReplicatedValue> ReadReplicatedValue(HSQUIRRELVM vm, SQInteger idx);

// Pushes the script value a replicated form reads as.
void PushReplicatedValue(HSQUIRRELVM vm, const ReplicatedValue& value);

// The key at `idx` as a replicated table names it: a string's bytes, an integer's decimal text;
// nullopt for other kinds.
std::optional<std::string> ReadReplicatedKey(HSQUIRRELVM vm, SQInteger idx);

// A key as error texts name it: quoted, and cut with "..." when long.
std::string QuotedKey(std::string_view key);

}  // namespace Torvan
