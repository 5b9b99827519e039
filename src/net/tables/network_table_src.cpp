#include "net/tables/network_table_src.h"

#include <algorithm>
#include <utility>

#include "net/tables/update_image.h"

namespace Torvan {

namespace {

constexpr char kClassName[] = "NetworkTableSrc";

std::string Refusal(std::string_view key, const std::string& why) {
  return std::string(kClassName) + ": " + QuotedKey(key) + " " + why;
}

}  // namespace

NetworkTableSrc::~NetworkTableSrc() = default;

std::optional<std::string> NetworkTableSrc::Assign(std::string_view key, const ReplicatedValue& value,
                                                   Assignment assignment) {
  if (key.size() > kMaxReplicatedKeyBytes)
    return std::string(kClassName) + ": the key " + QuotedKey(key) + " is longer than 255 bytes";
  if (value.type == ReplicatedType::kString && value.bytes.size() > kMaxReplicatedStringBytes)
    return Refusal(key, "cannot hold a string longer than 255 bytes");
  std::lock_guard<std::mutex> hold(lock_);
  auto slot = slots_.find(key);
  std::size_t bytes = bytes_ + value.bytes.size();
  if (slot != slots_.end()) {
    if (assignment == Assignment::kPlain && ComparesEqual(slot->second.value, value)) return std::nullopt;
    bytes -= slot->second.value.bytes.size();
  } else {
    if (slots_.size() >= kMaxReplicaKeys)
      return Refusal(key, "would be one key too many: a replica holds at most 4096 keys");
    bytes += key.size();
  }
  if (bytes > kMaxReplicaBytes)
    return Refusal(key, "would pass the 1 MiB of keys and values a replica holds");
  if (slot == slots_.end())
    slot = slots_.emplace(std::string(key), Slot()).first;
  else
    changes_.erase(slot->second.revision);
  bytes_ = bytes;
  slot->second.revision = ++revision_;
  slot->second.value = value;
  changes_.emplace_hint(changes_.end(), revision_, &*slot);
  if (changeFunction_) changeFunction_();
  return std::nullopt;
}

std::optional<ReplicatedValue> NetworkTableSrc::Find(std::string_view key) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto slot = slots_.find(key);
  if (slot == slots_.end()) return std::nullopt;
  return slot->second.value;
}

void NetworkTableSrc::BuildRawImage(std::uint32_t upTo) {
  BeginUpdateImage(raw_, upTo);
  for (const Change& change : byKey_)
    if (change.revision <= upTo) AppendUpdateRecord(raw_, change.slot->first, change.slot->second.value);
  EndUpdateImage(raw_);
}

int NetworkTableSrc::BuildUpdate(std::uint8_t* out, int capacity, std::uint32_t since, std::uint32_t* upTo) {
  std::lock_guard<std::mutex> hold(lock_);
  // Each revision is stamped on one slot only, so the first n changes in revision order are the slots
  // changed in (since, revision of the n-th]: an image of them brings a replica to that revision.
  byKey_.clear();
  revisions_.clear();
  std::size_t most = 0;  // the most changes whose raw image the u16 length can describe
  std::size_t raw = kMinRawUpdateBytes;
  for (auto change = changes_.upper_bound(since); change != changes_.end(); ++change) {
    byKey_.push_back({change->first, change->second});
    revisions_.push_back(change->first);
    raw += UpdateRecordBytes(change->second->first, change->second->second.value);
    if (raw <= kMaxRawUpdateBytes) most = byKey_.size();
  }
  const std::size_t changed = byKey_.size();
  const auto revisionAfter = [&](std::size_t count) {
    return count == changed ? revision_ : revisions_[count - 1];
  };
  std::sort(byKey_.begin(), byKey_.end(),
            [](const Change& a, const Change& b) { return a.slot->first < b.slot->first; });
  const auto pack = [&](std::size_t count) {
    BuildRawImage(revisionAfter(count));
    return PackUpdateImage(raw_, out, capacity, &compressor_);
  };
  std::size_t count = most;
  int length = pack(count);
  if (length == 0 && most > 1) {
    // Compressed sizes grow with the raw image closely enough for a binary search.
    std::size_t low = 1, high = most - 1, fits = 0, last = 0;
    int fitLength = 0;
    while (low <= high) {
      const std::size_t middle = low + (high - low) / 2;
      last = middle;
      if (const int packed = pack(middle); packed != 0) {
        fits = middle;
        fitLength = packed;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    count = fits;
    // A later failed try may have overwritten out.
    if (fits != 0) length = fits == last ? fitLength : pack(fits);
  }
  if (length == 0) {
    if (upTo) *upTo = since;
    return 0;
  }
  if (upTo) *upTo = revisionAfter(count);
  return length;
}

std::uint32_t NetworkTableSrc::Revision() const {
  std::lock_guard<std::mutex> hold(lock_);
  return revision_;
}

void NetworkTableSrc::SetChangeFunction(std::function<void()> function) {
  std::lock_guard<std::mutex> hold(lock_);
  changeFunction_ = std::move(function);
}

}  // namespace Torvan
