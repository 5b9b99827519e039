#include "net/tables/network_table_dst.h"

#include <vector>

#include "net/tables/update_image.h"

namespace Torvan {

namespace {

bool IsOlder(std::uint32_t revision, std::uint32_t than) {
  return static_cast<std::int32_t>(revision - than) < 0;
}

}  // namespace

NetworkTableDst::~NetworkTableDst() = default;

UpdateOutcome NetworkTableDst::ApplyUpdate(const std::uint8_t* data, int length) {
  std::vector<std::uint8_t> raw;
  if (!InflateUpdateImage(data, length, raw)) return UpdateOutcome::kMalformed;
  const std::optional<ParsedUpdate> update = ParseUpdateImage(raw);
  if (!update) return UpdateOutcome::kMalformed;

  std::lock_guard<std::mutex> hold(lock_);
  if (applied_ && IsOlder(update->revision, revision_)) return UpdateOutcome::kOlderRevision;
  // The keys come in order and once each: one pass finds where each record goes and what the replica
  // would hold afterwards. A new key's place stays right while the smaller keys before it go in.
  struct Place {
    decltype(slots_)::iterator at;
    bool exists;
  };
  std::vector<Place> places;
  places.reserve(update->records.size());
  std::size_t keys = slots_.size(), bytes = bytes_;
  for (const UpdateRecordView& record : update->records) {
    const auto at = slots_.lower_bound(record.key);
    const bool exists = at != slots_.end() && at->first == record.key;
    places.push_back({at, exists});
    bytes += record.bytes.size();
    if (exists) {
      bytes -= at->second.bytes.size();
    } else {
      ++keys;
      bytes += record.key.size();
    }
  }
  if (keys > kMaxReplicaKeys || bytes > kMaxReplicaBytes) return UpdateOutcome::kOverLimits;

  for (std::size_t i = 0; i < places.size(); ++i) {
    const UpdateRecordView& record = update->records[i];
    auto slot = places[i].at;
    if (!places[i].exists) slot = slots_.emplace_hint(slot, std::string(record.key), ReplicatedValue());
    slot->second.type = record.type;
    slot->second.bytes.assign(record.bytes);
  }
  bytes_ = bytes;
  revision_ = update->revision;
  applied_ = true;
  return UpdateOutcome::kApplied;
}

std::optional<ReplicatedValue> NetworkTableDst::Find(std::string_view key) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto slot = slots_.find(key);
  if (slot == slots_.end()) return std::nullopt;
  return slot->second;
}

std::uint32_t NetworkTableDst::Revision() const {
  std::lock_guard<std::mutex> hold(lock_);
  return revision_;
}

std::size_t NetworkTableDst::KeyCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return slots_.size();
}

void NetworkTableDst::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  slots_.clear();
  bytes_ = 0;
  revision_ = 0;
  applied_ = false;
}

}  // namespace Torvan
