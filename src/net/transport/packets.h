#pragma once
// The transport's packets: the first byte of a datagram is its type, multi-byte fields little-endian.
// Encode writes into a buffer of at least the packet's size and returns the size; Decode checks the
// exact length (and the endpoint families) and gives nothing for a datagram that fails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "net/transport/endpoint.h"
#include "net/transport/fragments.h"
#include "net/transport/session_id.h"

namespace Brel::Net {

using Bytes = std::span<const std::uint8_t>;

enum PacketType : std::uint8_t {
  kStatusReply = 0,
  kPingReply = 1,
  kRelayRequest = 2,
  kRelayNotice = 3,
  kPunch = 4,
  kPing = 5,
  kStatus = 6,
  kPeerCheck = 7,
  kJoin = 8,
  kJoinData = 9,
  kAcceptData = 11,
  kRejectData = 12,
  kRedirect = 13,
  kKickNotice = 15,
  kLeaveNotice = 16,
  kNoEffect = 17,
  kServerData = 18,
  kPeerData = 19,
};

// Payloads stay below this; ServerData and PeerData add 1 and 2 bytes of header.
inline constexpr std::size_t kMaxPayload = 1279;

struct StatusReply {
  static constexpr std::size_t kSize = 12;
  std::uint32_t token = 0;
  std::uint32_t stamp = 0;
};

struct PingReply {
  static constexpr std::size_t kSize = 12;
  std::uint8_t slot = 0;
  std::uint32_t token = 0;
  std::uint32_t stamp = 0;
};

// RelayRequest and RelayNotice share the layout: the type and one endpoint.
struct EndpointNotice {
  static constexpr std::size_t kSize = 32;
  PacketType type = kRelayRequest;
  Endpoint endpoint;
};

struct Ping {
  static constexpr std::size_t kSize = 12;
  std::uint32_t token = 0;
  std::uint32_t stamp = 0;
};

struct Status {
  static constexpr std::size_t kSize = 20;
  std::uint8_t slot = 0;
  std::uint32_t token = 0;
  std::uint32_t freeSlots = 0;
  std::uint32_t subtreeFreeSlots = 0;
  std::uint32_t stamp = 0;
};

struct PeerCheck {
  static constexpr std::size_t kSize = 32;
  std::uint8_t step = 0;
  Endpoint endpoint;
};

struct Join {
  static constexpr std::size_t kSize = 24;
  SessionId session{};
  std::uint32_t token = 0;
};

// The chunk of the fragment-carrying packets points into the decoded datagram.
struct JoinData {
  static constexpr std::size_t kHeaderSize = 36;
  SessionId session{};
  std::uint32_t token = 0;
  std::uint32_t value = 0;
  FragmentHeader fragment;
  Bytes chunk;
};

struct AcceptData {
  static constexpr std::size_t kHeaderSize = 48;
  std::uint8_t slot = 0;
  std::uint32_t token = 0;
  Endpoint peer;
  std::uint32_t value = 0;
  FragmentHeader fragment;
  Bytes chunk;
};

struct RejectData {
  static constexpr std::size_t kHeaderSize = 16;
  std::uint32_t value = 0;
  FragmentHeader fragment;
  Bytes chunk;
};

struct Redirect {
  static constexpr std::size_t kSize = 148;
  static constexpr std::uint32_t kMaxCandidates = 4;
  std::uint32_t count = 0;
  Endpoint client;
  std::array<Endpoint, kMaxCandidates> candidates{};
};

struct KickNotice {
  static constexpr std::size_t kSize = 12;
  std::uint32_t token = 0;
  std::uint8_t flag = 0;
};

struct LeaveNotice {
  static constexpr std::size_t kSize = 12;
  std::uint32_t token = 0;
  std::uint8_t slot = 0;
};

std::size_t Encode(const StatusReply& packet, std::uint8_t* out);
std::size_t Encode(const PingReply& packet, std::uint8_t* out);
std::size_t Encode(const EndpointNotice& packet, std::uint8_t* out);
std::size_t EncodePunch(std::uint8_t* out);
std::size_t Encode(const Ping& packet, std::uint8_t* out);
std::size_t Encode(const Status& packet, std::uint8_t* out);
std::size_t Encode(const PeerCheck& packet, std::uint8_t* out);
std::size_t Encode(const Join& packet, std::uint8_t* out);
std::size_t Encode(const JoinData& packet, std::uint8_t* out);
std::size_t Encode(const AcceptData& packet, std::uint8_t* out);
std::size_t Encode(const RejectData& packet, std::uint8_t* out);
std::size_t Encode(const Redirect& packet, std::uint8_t* out);
std::size_t Encode(const KickNotice& packet, std::uint8_t* out);
std::size_t Encode(const LeaveNotice& packet, std::uint8_t* out);
// ServerData and PeerData: the header before `payload` (the caller leaves room for it there).
std::size_t EncodeServerData(std::uint8_t* out, Bytes payload);
std::size_t EncodePeerData(std::uint8_t* out, std::uint8_t slot, Bytes payload);

std::optional<StatusReply> DecodeStatusReply(Bytes datagram);
std::optional<PingReply> DecodePingReply(Bytes datagram);
std::optional<EndpointNotice> DecodeEndpointNotice(Bytes datagram);
std::optional<Ping> DecodePing(Bytes datagram);
std::optional<Status> DecodeStatus(Bytes datagram);
std::optional<PeerCheck> DecodePeerCheck(Bytes datagram);
std::optional<Join> DecodeJoin(Bytes datagram);
// The fragment packets: the length must match the fragment's end - offset; the fragment fields are
// checked by the reassembly, not here.
std::optional<JoinData> DecodeJoinData(Bytes datagram);
std::optional<AcceptData> DecodeAcceptData(Bytes datagram);
std::optional<RejectData> DecodeRejectData(Bytes datagram);
// The listed candidates (at most 4 of them are read) must be IPv4; the count is returned as sent.
std::optional<Redirect> DecodeRedirect(Bytes datagram);
std::optional<KickNotice> DecodeKickNotice(Bytes datagram);
std::optional<LeaveNotice> DecodeLeaveNotice(Bytes datagram);

}  // namespace Brel::Net
