#pragma once
// The server side of joining: join requests with their introductions, the choice between admitting and
// redirecting, the claim of a slot by join data and its reassembly, the application's accept or reject
// and its reply, leave notices, and the reports that mark peers reachable.
#include <cstdint>
#include <span>

#include "net/transport/endpoint.h"
#include "net/transport/join_host.h"
#include "net/transport/packets.h"
#include "net/transport/recent_endpoints.h"
#include "net/transport/transport_core.h"

namespace Brel::Net {

class ServerAdmission {
 public:
  // A knocker is introduced to the connected peers on its first request and on every 8th after it.
  static constexpr std::uint32_t kIntroductionInterval = 8;
  // A reply is resent for repeated join data at most this often.
  static constexpr std::uint32_t kResendInterval = 128;
  // Slots that receive or wait on join data from one address at a time.
  static constexpr int kPendingSlotsPerAddress = 4;

  ServerAdmission(TransportCore& core, JoinHost& host);

  // Receiving thread.
  void OnJoin(const Join& packet, const Endpoint& sender, std::uint32_t now);
  void OnJoinData(const JoinData& packet, const Endpoint& sender, std::uint32_t now);
  void OnLeaveNotice(const LeaveNotice& packet, const Endpoint& sender, std::uint32_t now);
  void OnPeerCheckReport(const Endpoint& sender, const Endpoint& reached, std::uint32_t now);

  // The caller's thread; size -1 resends what the slot stores.
  void AcceptPeer(int index, std::uint32_t value, const void* data, int size);
  void RejectPeer(int index, std::uint32_t value, const void* data, int size);

 private:
  enum class Pacing { kPaced, kBurst };

  int ConnectedSlots(const Endpoint& sender, std::uint32_t token, bool& alreadyConnected) const;
  void Introduce(const Endpoint& knocker, std::uint32_t now);
  void Redirect(const Endpoint& knocker, std::uint32_t now);
  int FindSlot(const Endpoint& sender, std::uint32_t token, bool& held) const;
  bool MayClaim(const Endpoint& sender) const;
  void Claim(int index, const JoinData& packet, const Endpoint& sender, std::uint32_t now);
  void Joined(int index);
  void Answer(int index, int answered, std::uint32_t value, const void* data, int size);
  // The stored reply of a slot in state `answered`, as datagrams; the caller holds the record lock.
  std::vector<std::vector<std::uint8_t>> ReplyDatagrams(int index, int answered);
  void ResendOnce(int index, int answered, std::uint32_t now);
  void SendAll(const std::vector<std::vector<std::uint8_t>>& datagrams, const Endpoint& to, Pacing pacing);

  TransportCore& core_;
  JoinHost& host_;
  // Receiving thread only: the endpoints this server sent a PeerCheck step 0 in the last 10 s.
  RecentEndpoints introduced_;
};

}  // namespace Brel::Net
