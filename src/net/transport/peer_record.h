#pragma once
// One peer as a node keeps it: a slot of the server side, or the server the client side joins. The
// fields that several threads read and write without the record lock are atomics.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "net/transport/endpoint.h"
#include "net/transport/fragments.h"
#include "net/transport/round_trip_ring.h"

namespace Brel::Net {

// Server slot states (GetPeerState) and client connection states (GetState).
enum PeerState : int {
  kConnected = 0,
  kFree = 1,
  kReceivingJoinData = 2,
  kJoined = 3,
  kKnocking = 4,
  kSendingJoinData = 5,
  kFailed = 8,
  kRejected = 11,
};

inline constexpr std::uint32_t kUnmeasuredRoundTrip = (1u << 28) - 1;

struct PeerRecord {
  AtomicEndpoint endpoint;
  std::atomic<int> state{kFree};
  std::atomic<int> index{-1};
  std::atomic<std::uint32_t> token{0};
  std::atomic<std::uint32_t> silence{0};
  std::atomic<std::uint32_t> freeSlots{0};
  std::atomic<std::uint32_t> subtreeFreeSlots{0};
  std::atomic<std::uint32_t> value{0};
  std::atomic<std::uint32_t> roundTripTime{kUnmeasuredRoundTrip};
  std::atomic<std::uint8_t> reachable{0};
  std::atomic<std::uint32_t> pingTime{0};

  // Under `lock` (the join protocol's reassembly and replies). The server side keeps the reply its
  // application gave in `reply`, and when it last resent it for a repeated fragment.
  FragmentAssembler joinData;
  FragmentAssembler replyData;
  std::vector<std::uint8_t> reply;
  std::optional<std::uint32_t> replyResentAt;
  std::mutex lock;

  // Moves the state from `from` to `to`; only the thread that makes the move may report it.
  bool MoveState(int from, int to) { return state.compare_exchange_strong(from, to); }

  void AddRoundTripSample(std::uint16_t sample) {
    std::lock_guard guard(ringLock_);
    roundTripTime.store(ring_.Add(sample), std::memory_order_relaxed);
  }
  void ResetRoundTrip() {
    std::lock_guard guard(ringLock_);
    ring_.Reset();
    roundTripTime.store(kUnmeasuredRoundTrip, std::memory_order_relaxed);
  }

 private:
  std::mutex ringLock_;
  RoundTripRing ring_;
};

}  // namespace Brel::Net
