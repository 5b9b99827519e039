#pragma once
// The protocol of one node without sockets or threads: the records, the slots, the candidate list and the
// reachability table, driven by Dispatch (the receiving thread), KeepAliveStep (the keep-alive thread) and
// the payload operations (any thread). It sends through a DatagramPort, so tests step several cores over
// a simulated network and the program drives one over a socket.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "net/transport/datagram_port.h"
#include "net/transport/drop_counters.h"
#include "net/transport/endpoint.h"
#include "net/transport/iudp_receive_callback.h"
#include "net/transport/join_protocol.h"
#include "net/transport/peer_record.h"
#include "net/transport/reachability_table.h"
#include "net/transport/recent_endpoints.h"
#include "net/transport/session_id.h"

namespace Brel::Net {

// Slot indexes travel as one byte.
inline constexpr std::uint32_t kMaxPeersLimit = 255;

class TransportCore {
 public:
  explicit TransportCore(DatagramPort& port);
  TransportCore(const TransportCore&) = delete;
  TransportCore& operator=(const TransportCore&) = delete;

  // Open's steps after binding: the host record, the session, maxPeers free slots, a fresh client
  // record and keep-alive round. No thread may be in the core while it runs.
  void Start(std::uint32_t maxPeers, const SessionId& session, const Endpoint& local);
  // Close's last step: no slots remain (GetPeerState answers 1 for every index).
  void ClearSlots();

  void SetCallback(IUDPReceiveCallback* callback) { callback_.store(callback, std::memory_order_release); }
  IUDPReceiveCallback* Callback() const { return callback_.load(std::memory_order_acquire); }
  void SetJoinProtocol(JoinProtocol* protocol) { joinProtocol_ = protocol; }
  JoinProtocol* GetJoinProtocol() const { return joinProtocol_; }

  // One received datagram from `sender` at `now` (ms).
  void Dispatch(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  // One step of the keep-alive round; returns the milliseconds to sleep before the next.
  std::uint32_t KeepAliveStep(std::uint32_t now);

  void SendToServer(const void* data, std::uint32_t size);
  void SendTo(int index, const void* data, std::uint32_t size);
  void Broadcast(const void* data, std::uint32_t size);
  void Kick(int index, bool flag);
  // The client side's leave; the caller stops a running handshake first.
  void Leave();

  int GetState() const { return client_.state.load(); }
  std::uint32_t GetRTT() const { return client_.roundTripTime.load(std::memory_order_relaxed); }
  int GetPeerState(int index) const;
  std::uint32_t GetPeerRTT(int index) const;
  std::string GetPeerAddress(int index) const;

  std::uint32_t MaxPeers() const { return maxPeers_; }
  const SessionId& Session() const { return session_; }
  Endpoint LocalEndpoint() const { return local_; }
  Endpoint HostEndpoint() const { return host_.Load(); }
  PeerRecord& Slot(int index) { return slots_[static_cast<std::size_t>(index)]; }
  PeerRecord& Client() { return client_; }
  ReachabilityTable& Reachability() { return reachability_; }
  DropCounters& Drops() { return drops_; }
  const DropCounters& Drops() const { return drops_; }
  std::uint64_t FailedSends() const { return drops_.Get(DropReason::kSendFailed); }

  // The client side's candidates and join target, under the candidate mutex (the join protocol's).
  struct Candidates {
    std::array<Endpoint, 4> list{};
    std::uint32_t count = 0;
    std::uint32_t index = 0;
    std::uint32_t tries = 0;
    Endpoint joinTarget;
    Endpoint introducer;
  };
  template <class Change>
  auto WithCandidates(Change&& change) {
    std::lock_guard guard(candidateLock_);
    return change(candidates_);
  }

  // Sends one datagram, counting a failure (at `now`, or the last time the core was given).
  void Send(std::span<const std::uint8_t> datagram, const Endpoint& to, std::uint32_t now);
  void Send(std::span<const std::uint8_t> datagram, const Endpoint& to);
  void SetHostEndpoint(const Endpoint& host) { host_.Store(host); }

  // Test seams: a connection as a finished join leaves it, without the join.
  void AdoptPeer(int index, const Endpoint& peer, std::uint32_t token);
  void AdoptServer(const Endpoint& server, std::uint32_t token, int index);
  // A client side knocking at `candidates` (what the handshake sets up), so a Punch may arrive.
  void BeginKnocking(std::span<const Endpoint> candidates);

 private:
  bool InRange(int index) const { return index >= 0 && static_cast<std::uint32_t>(index) < maxPeers_; }
  bool IsConnectedSlot(const Endpoint& endpoint) const;
  bool IsServer(const Endpoint& endpoint) const;
  bool HasFreeSlot() const;
  void Drop(DropReason reason, std::uint32_t now) { drops_.Count(reason, now); }

  void OnStatusReply(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnPingReply(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnRelayRequest(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnRelayNotice(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnPunch(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnPing(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnStatus(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnPeerCheck(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnJoinPacket(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnServerData(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  void OnPeerData(std::span<const std::uint8_t> datagram, const Endpoint& sender, std::uint32_t now);
  // Rows 2, 3 and 7: a source gets a bounded number of answers, to endpoints that may be sent to.
  bool MayAnswer(const Endpoint& named, const Endpoint& sender, std::uint32_t now, bool checkNamed);

  DatagramPort& port_;
  std::atomic<IUDPReceiveCallback*> callback_{nullptr};
  JoinProtocol* joinProtocol_ = nullptr;
  DropCounters drops_;
  std::atomic<std::uint32_t> lastNow_{0};

  SessionId session_{};
  Endpoint local_;
  AtomicEndpoint host_;
  PeerRecord client_;
  std::unique_ptr<PeerRecord[]> slots_;
  std::uint32_t maxPeers_ = 0;

  std::mutex candidateLock_;
  Candidates candidates_;

  // Receiving thread only.
  ReachabilityTable reachability_;
  RecentEndpoints namedByStep0_;
  AnswerLimiter answers_;

  // Keep-alive thread only.
  struct Round {
    std::uint32_t step = 1001;
    std::uint32_t next = 0;  // slot to visit next
    std::uint32_t connected = 0;
    std::uint32_t subtreeSum = 0;
    std::uint32_t lastCount = 0;
  } round_;
};

}  // namespace Brel::Net
