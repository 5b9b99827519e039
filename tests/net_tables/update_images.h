#pragma once
// Update images for tests: raw images written byte by byte, packed as a sender packs them, and the
// raw image a source table builds.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "net/tables/network_table_src.h"
#include "net/tables/update_image.h"

namespace vemra::testing {

using Bytes = std::vector<std::uint8_t>;

// Room for any packed image.
inline constexpr int kAnyCapacity = 1 << 17;
// The largest image a TableUpdate carries below the transport's 1280-byte limit.
inline constexpr int kTableUpdateImageCapacity = 1271;

// The packed image of `raw`, whatever it holds.
inline Bytes Pack(const Bytes& raw) {
  Bytes packed(kAnyCapacity);
  packed.resize(static_cast<std::size_t>(Torvan::PackUpdateImage(raw, packed.data(), kAnyCapacity)));
  return packed;
}

// The same image with another raw length in its header.
inline Bytes WithDeclaredLength(Bytes packed, std::uint16_t declared) {
  packed[0] = static_cast<std::uint8_t>(declared);
  packed[1] = static_cast<std::uint8_t>(declared >> 8);
  return packed;
}

struct BuiltUpdate {
  Bytes packed;
  Bytes raw;
  std::uint32_t upTo = 0;
};

inline BuiltUpdate Build(Torvan::NetworkTableSrc& table, std::uint32_t since, int capacity = kAnyCapacity) {
  BuiltUpdate update;
  update.packed.resize(static_cast<std::size_t>(capacity));
  const int length = table.BuildUpdate(update.packed.data(), capacity, since, &update.upTo);
  update.packed.resize(static_cast<std::size_t>(length));
  if (length > 0) Torvan::InflateUpdateImage(update.packed.data(), length, update.raw);
  return update;
}

inline void Set(Torvan::NetworkTableSrc& table, const std::string& key,
                const Torvan::ReplicatedValue& value) {
  table.Assign(key, value, Torvan::NetworkTableSrc::Assignment::kPlain);
}

}  // namespace vemra::testing
