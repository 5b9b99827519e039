// Replicated table update images. The first byte picks the case:
//   even: the rest is a packed image applied to a replica; an image it refuses must leave the replica
//         exactly as it was.
//   odd:  the rest describes changes to a source table (MakeChanges), which then crosses to a replica in
//         images no larger than the second byte allows; the replica must end equal to the source.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/tables/network_table_dst.h"
#include "net/tables/network_table_src.h"
#include "net/tables/update_image.h"

namespace {

using Torvan::NetworkTableDst;
using Torvan::NetworkTableSrc;
using Torvan::ReplicatedValue;
using Torvan::UpdateOutcome;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameValue(const std::optional<ReplicatedValue>& a, const std::optional<ReplicatedValue>& b) {
  if (!a || !b) return !a && !b;
  return a->type == b->type && a->bytes == b->bytes;
}

// A replica holding a few keys that damaged images may name.
void Prefill(NetworkTableDst& replica) {
  std::vector<std::uint8_t> raw, packed(256);
  Torvan::BeginUpdateImage(raw, 100);
  Torvan::AppendUpdateRecord(raw, "a", ReplicatedValue::Integer(1));
  Torvan::AppendUpdateRecord(raw, "b", ReplicatedValue::String("text"));
  Torvan::EndUpdateImage(raw);
  const int length = Torvan::PackUpdateImage(raw, packed.data(), static_cast<int>(packed.size()));
  Check(replica.ApplyUpdate(packed.data(), length) == UpdateOutcome::kApplied);
}

void ApplyAnyBytes(const std::uint8_t* data, std::size_t size) {
  NetworkTableDst replica;
  Prefill(replica);
  const auto a = replica.Find("a"), b = replica.Find("b");
  const UpdateOutcome outcome = replica.ApplyUpdate(data, static_cast<int>(size));
  if (outcome == UpdateOutcome::kApplied) return;
  Check(replica.Revision() == 100 && replica.KeyCount() == 2);
  Check(SameValue(replica.Find("a"), a) && SameValue(replica.Find("b"), b));
}

// Changes read from the bytes: key length (low 3 bits + 1, or 255 when all bits are set), key, kind
// (low 2 bits; bit 2 asks for a new-slot assignment), then 4 value bytes or a string length and bytes.
std::vector<std::string> MakeChanges(NetworkTableSrc& source, const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> keys;
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    const std::uint8_t head = next();
    const std::size_t keyBytes = (head & 0xF8) == 0xF8 ? 255 : (head & 7) + 1;
    std::string key;
    for (std::size_t i = 0; i < keyBytes; ++i) key.push_back(static_cast<char>(next()));
    const std::uint8_t kind = next();
    ReplicatedValue value;
    value.type = static_cast<Torvan::ReplicatedType>(kind & 3);
    const std::size_t valueBytes = value.type == Torvan::ReplicatedType::kString ? next() : 4;
    for (std::size_t i = 0; i < valueBytes; ++i) value.bytes.push_back(static_cast<char>(next()));
    const auto assignment =
        kind & 4 ? NetworkTableSrc::Assignment::kNewSlot : NetworkTableSrc::Assignment::kPlain;
    if (!source.Assign(key, value, assignment)) keys.push_back(key);
  }
  return keys;
}

void CrossToReplica(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // Room for any one record; at most what a TableUpdate carries and more.
  const int capacity = 600 + data[0] * 8;
  NetworkTableSrc source;
  const std::vector<std::string> keys = MakeChanges(source, data + 1, size - 1);
  NetworkTableDst replica;
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(capacity));
  std::uint32_t acknowledged = 0;
  while (acknowledged != source.Revision()) {
    std::uint32_t upTo = 0;
    const int length = source.BuildUpdate(packed.data(), capacity, acknowledged, &upTo);
    Check(length > 0 && upTo > acknowledged);
    Check(replica.ApplyUpdate(packed.data(), length) == UpdateOutcome::kApplied);
    acknowledged = upTo;
  }
  for (const std::string& key : keys) Check(SameValue(replica.Find(key), source.Find(key)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0)
    ApplyAnyBytes(data + 1, size - 1);
  else
    CrossToReplica(data + 1, size - 1);
  return 0;
}
