#pragma once
// Torvan::NetworkTableDst: the receiving side of a replicated table, a read-only replica of a peer's
// NetworkTableSrc. The transport's receiving thread applies update images while scripts read on the
// game thread; an image applies whole or not at all, so a read sees it either not yet applied or
// applied in full.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/tables/replicated_value.h"

namespace Torvan {

enum class UpdateOutcome {
  kApplied,
  // The image is sound but brings the replica to a revision older than its own (it arrived late):
  // nothing changes, and the sender may still be told it arrived.
  kOlderRevision,
  kMalformed,   // see update_image.h; nothing changes
  kOverLimits,  // applying it would pass kMaxReplicaKeys or kMaxReplicaBytes; nothing changes
};

class NetworkTableDst : public std::enable_shared_from_this<NetworkTableDst> {
 public:
  NetworkTableDst() = default;
  NetworkTableDst(const NetworkTableDst&) = delete;
  NetworkTableDst& operator=(const NetworkTableDst&) = delete;
  virtual ~NetworkTableDst();

  // Applies a packed update image (update_image.h) whose revision is not older than the replica's
  // (serial-number comparison of u32; the first image may bring any).
  UpdateOutcome ApplyUpdate(const std::uint8_t* data, int length);

  // The value under `key`; nullopt when no image has brought it.
  std::optional<ReplicatedValue> Find(std::string_view key) const;
  // The revision of the last applied image; 0 before the first.
  std::uint32_t Revision() const;
  std::size_t KeyCount() const;
  // Empties the replica as a new one starts (no keys, revision 0, any first image taken), keeping the
  // object, so the script instances that refer to it stay valid.
  void Clear();

 private:
  std::uint32_t revision_ = 0;
  std::map<std::string, ReplicatedValue, std::less<>> slots_;
  mutable std::mutex lock_;
  std::size_t bytes_ = 0;  // keys and values held, against kMaxReplicaBytes
  bool applied_ = false;   // a first image may bring any revision
};

}  // namespace Torvan
