#pragma once
// The client side of joining: Connect and Reconnect, the handshake's passes (knocking on candidates,
// relay requests, join data), redirects, the reply's reassembly, and kick notices.
#include <cstdint>
#include <optional>
#include <vector>

#include "net/transport/endpoint.h"
#include "net/transport/join_host.h"
#include "net/transport/packets.h"
#include "net/transport/transport_core.h"

namespace Brel::Net {

// Connect's size that keeps the join data of the last call (given without data).
inline constexpr std::uint32_t kKeepJoinData = 65535;

class ClientHandshake {
 public:
  static constexpr std::uint32_t kPassInterval = 128;
  static constexpr std::uint32_t kTriesPerCandidate = 32;
  static constexpr std::uint32_t kRounds = 8;

  ClientHandshake(TransportCore& core, JoinHost& host) : core_(core), host_(host) {}

  // The caller's thread. False for a host the resolver does not know, for data of more than 65534
  // bytes, and for a size without data (other than kKeepJoinData).
  bool Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size);
  void Reconnect();

  // Receiving thread; the core has checked that replies come from the join target.
  void OnAcceptData(const AcceptData& packet, const Endpoint& sender, std::uint32_t now);
  void OnRejectData(const RejectData& packet, const Endpoint& sender, std::uint32_t now);
  void OnRedirect(const Redirect& packet, const Endpoint& sender, std::uint32_t now);
  void OnKickNotice(const KickNotice& packet, const Endpoint& sender, std::uint32_t now);

  // One pass of the handshake at `now`: the milliseconds until the next, or nothing when it is over.
  std::optional<std::uint32_t> Pass(std::uint32_t now);

 private:
  void StartAttempt();
  void Knock(std::uint32_t now, bool& failed);
  void SendJoinData(std::uint32_t now);
  void Fail(int from);
  // Adds a reply fragment in state 5; the completed reply, or nothing.
  const std::vector<std::uint8_t>* AddReply(const FragmentHeader& fragment, Bytes chunk, std::uint32_t now);

  TransportCore& core_;
  JoinHost& host_;
  // Set by Connect and the attempt's start while no handshake runs; read by the passes.
  std::vector<std::uint8_t> joinData_;
  std::vector<std::vector<std::uint8_t>> joinDataDatagrams_;
  std::uint8_t join_[Join::kSize] = {};
  std::uint32_t rounds_ = 0;
  std::uint32_t lastToken_ = 0;
};

}  // namespace Brel::Net
