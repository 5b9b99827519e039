#pragma once
// Torvan::NetworkLink: what a node keeps about one peer, its parent or the child in one slot: how far
// the peer has acknowledged this node's own table, the replica of the peer's table, and the sequences
// of script messages lately received from it.
//
// The receiving thread acknowledges and applies; the game thread reads the acknowledged revision for
// the table update pass and resets the record when a new peer takes the link.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "net/tables/network_table_dst.h"

namespace Torvan {

class NetworkLink {
 public:
  NetworkLink();
  NetworkLink(const NetworkLink&) = delete;
  NetworkLink& operator=(const NetworkLink&) = delete;

  std::uint32_t Acknowledged() const { return acknowledged_.load(std::memory_order_acquire); }
  // A TableAck: keeps the largest revision (serial comparison) that is not above `current`, the own
  // table's revision, so a late acknowledgement never marks the peer more current than it is.
  void Acknowledge(std::uint32_t revision, std::uint32_t current);

  // A new peer on this link: nothing acknowledged, the replica emptied in place (script instances of
  // it stay valid), no script message sequences remembered.
  void Reset();

  const std::shared_ptr<NetworkTableDst>& Table() const { return table_; }

  // The sequences of script messages lately received, with their receive times (ms).
  template <class Use>
  auto WithRecentSequences(Use&& use) {
    std::lock_guard hold(sequencesLock_);
    return use(recentSequences_);
  }

 private:
  std::atomic<std::uint32_t> acknowledged_{0};
  std::shared_ptr<NetworkTableDst> table_;
  std::mutex sequencesLock_;
  std::map<std::uint32_t, std::uint32_t> recentSequences_;
};

// Serial-number order of u32 revisions: whether `a` comes after `b`.
constexpr bool RevisionAfter(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(a - b) > 0;
}

}  // namespace Torvan
