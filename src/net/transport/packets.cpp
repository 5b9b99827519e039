#include "net/transport/packets.h"

#include <algorithm>
#include <cstring>

#include "host/files/byte_order.h"

namespace Brel::Net {
namespace {

// Starts a packet: the type byte and zeroed reserved bytes up to `size`.
std::uint8_t* Begin(std::uint8_t* out, PacketType type, std::size_t size) {
  std::memset(out, 0, size);
  out[0] = type;
  return out;
}

void WriteFragment(std::uint8_t* out, const FragmentHeader& fragment, Bytes chunk) {
  StoreU16(out, fragment.offset);
  StoreU16(out + 2, fragment.end);
  StoreU16(out + 4, fragment.total);
  out[6] = fragment.index;
  out[7] = fragment.count;
  if (!chunk.empty()) std::memcpy(out + 8, chunk.data(), chunk.size());
}

FragmentHeader ReadFragment(const std::uint8_t* in) {
  return {LoadU16(in), LoadU16(in + 2), LoadU16(in + 4), in[6], in[7]};
}

// The fragment fields start 8 bytes before the chunk; the datagram must end with the chunk exactly.
bool FragmentLengthFits(Bytes datagram, std::size_t headerSize) {
  if (datagram.size() < headerSize) return false;
  const FragmentHeader fragment = ReadFragment(datagram.data() + headerSize - 8);
  // Unsigned, as the fields are: an end before the offset wraps and cannot match.
  return datagram.size() ==
             static_cast<std::size_t>(static_cast<std::uint16_t>(fragment.end - fragment.offset)) +
                 headerSize &&
         fragment.end >= fragment.offset;
}

bool Is(Bytes datagram, PacketType type, std::size_t size) {
  return datagram.size() == size && datagram[0] == type;
}

}  // namespace

std::size_t Encode(const StatusReply& packet, std::uint8_t* out) {
  Begin(out, kStatusReply, StatusReply::kSize);
  StoreU32(out + 4, packet.token);
  StoreU32(out + 8, packet.stamp);
  return StatusReply::kSize;
}

std::size_t Encode(const PingReply& packet, std::uint8_t* out) {
  Begin(out, kPingReply, PingReply::kSize);
  out[1] = packet.slot;
  StoreU32(out + 4, packet.token);
  StoreU32(out + 8, packet.stamp);
  return PingReply::kSize;
}

std::size_t Encode(const EndpointNotice& packet, std::uint8_t* out) {
  Begin(out, packet.type, EndpointNotice::kSize);
  WriteEndpointImage(out + 4, packet.endpoint);
  return EndpointNotice::kSize;
}

std::size_t EncodePunch(std::uint8_t* out) {
  out[0] = kPunch;
  return 1;
}

std::size_t Encode(const Ping& packet, std::uint8_t* out) {
  Begin(out, kPing, Ping::kSize);
  StoreU32(out + 4, packet.token);
  StoreU32(out + 8, packet.stamp);
  return Ping::kSize;
}

std::size_t Encode(const Status& packet, std::uint8_t* out) {
  Begin(out, kStatus, Status::kSize);
  out[1] = packet.slot;
  StoreU32(out + 4, packet.token);
  StoreU32(out + 8, packet.freeSlots);
  StoreU32(out + 12, packet.subtreeFreeSlots);
  StoreU32(out + 16, packet.stamp);
  return Status::kSize;
}

std::size_t Encode(const PeerCheck& packet, std::uint8_t* out) {
  Begin(out, kPeerCheck, PeerCheck::kSize);
  out[1] = packet.step;
  WriteEndpointImage(out + 4, packet.endpoint);
  return PeerCheck::kSize;
}

std::size_t Encode(const Join& packet, std::uint8_t* out) {
  Begin(out, kJoin, Join::kSize);
  std::memcpy(out + 1, packet.session.data(), packet.session.size());
  StoreU32(out + 20, packet.token);
  return Join::kSize;
}

std::size_t Encode(const JoinData& packet, std::uint8_t* out) {
  Begin(out, kJoinData, JoinData::kHeaderSize);
  std::memcpy(out + 1, packet.session.data(), packet.session.size());
  StoreU32(out + 20, packet.token);
  StoreU32(out + 24, packet.value);
  WriteFragment(out + 28, packet.fragment, packet.chunk);
  return JoinData::kHeaderSize + packet.chunk.size();
}

std::size_t Encode(const AcceptData& packet, std::uint8_t* out) {
  Begin(out, kAcceptData, AcceptData::kHeaderSize);
  out[1] = packet.slot;
  StoreU32(out + 4, packet.token);
  WriteEndpointImage(out + 8, packet.peer);
  StoreU32(out + 36, packet.value);
  WriteFragment(out + 40, packet.fragment, packet.chunk);
  return AcceptData::kHeaderSize + packet.chunk.size();
}

std::size_t Encode(const RejectData& packet, std::uint8_t* out) {
  Begin(out, kRejectData, RejectData::kHeaderSize);
  StoreU32(out + 4, packet.value);
  WriteFragment(out + 8, packet.fragment, packet.chunk);
  return RejectData::kHeaderSize + packet.chunk.size();
}

std::size_t Encode(const Redirect& packet, std::uint8_t* out) {
  Begin(out, kRedirect, Redirect::kSize);
  StoreU32(out + 4, packet.count);
  WriteEndpointImage(out + 8, packet.client);
  for (std::size_t i = 0; i < Redirect::kMaxCandidates; ++i)
    WriteEndpointImage(out + 36 + i * kEndpointImageSize,
                       i < packet.count ? packet.candidates[i] : Endpoint{});
  return Redirect::kSize;
}

std::size_t Encode(const KickNotice& packet, std::uint8_t* out) {
  Begin(out, kKickNotice, KickNotice::kSize);
  StoreU32(out + 4, packet.token);
  out[8] = packet.flag;
  return KickNotice::kSize;
}

std::size_t Encode(const LeaveNotice& packet, std::uint8_t* out) {
  Begin(out, kLeaveNotice, LeaveNotice::kSize);
  StoreU32(out + 4, packet.token);
  out[8] = packet.slot;
  return LeaveNotice::kSize;
}

std::size_t EncodeServerData(std::uint8_t* out, Bytes payload) {
  out[0] = kServerData;
  if (!payload.empty()) std::memmove(out + 1, payload.data(), payload.size());
  return payload.size() + 1;
}

std::size_t EncodePeerData(std::uint8_t* out, std::uint8_t slot, Bytes payload) {
  out[0] = kPeerData;
  out[1] = slot;
  if (!payload.empty()) std::memmove(out + 2, payload.data(), payload.size());
  return payload.size() + 2;
}

std::optional<StatusReply> DecodeStatusReply(Bytes datagram) {
  if (!Is(datagram, kStatusReply, StatusReply::kSize)) return std::nullopt;
  return StatusReply{LoadU32(&datagram[4]), LoadU32(&datagram[8])};
}

std::optional<PingReply> DecodePingReply(Bytes datagram) {
  if (!Is(datagram, kPingReply, PingReply::kSize)) return std::nullopt;
  return PingReply{datagram[1], LoadU32(&datagram[4]), LoadU32(&datagram[8])};
}

std::optional<EndpointNotice> DecodeEndpointNotice(Bytes datagram) {
  if (datagram.size() != EndpointNotice::kSize ||
      (datagram[0] != kRelayRequest && datagram[0] != kRelayNotice))
    return std::nullopt;
  const auto endpoint = ReadEndpointImage(&datagram[4]);
  if (!endpoint) return std::nullopt;
  return EndpointNotice{static_cast<PacketType>(datagram[0]), *endpoint};
}

std::optional<Ping> DecodePing(Bytes datagram) {
  if (!Is(datagram, kPing, Ping::kSize)) return std::nullopt;
  return Ping{LoadU32(&datagram[4]), LoadU32(&datagram[8])};
}

std::optional<Status> DecodeStatus(Bytes datagram) {
  if (!Is(datagram, kStatus, Status::kSize)) return std::nullopt;
  return Status{datagram[1], LoadU32(&datagram[4]), LoadU32(&datagram[8]), LoadU32(&datagram[12]),
                LoadU32(&datagram[16])};
}

std::optional<PeerCheck> DecodePeerCheck(Bytes datagram) {
  if (!Is(datagram, kPeerCheck, PeerCheck::kSize)) return std::nullopt;
  const auto endpoint = ReadEndpointImage(&datagram[4]);
  if (!endpoint) return std::nullopt;
  return PeerCheck{datagram[1], *endpoint};
}

std::optional<Join> DecodeJoin(Bytes datagram) {
  if (!Is(datagram, kJoin, Join::kSize)) return std::nullopt;
  Join packet;
  std::copy_n(&datagram[1], packet.session.size(), packet.session.begin());
  packet.token = LoadU32(&datagram[20]);
  return packet;
}

std::optional<JoinData> DecodeJoinData(Bytes datagram) {
  if (datagram.empty() || datagram[0] != kJoinData || !FragmentLengthFits(datagram, JoinData::kHeaderSize))
    return std::nullopt;
  JoinData packet;
  std::copy_n(&datagram[1], packet.session.size(), packet.session.begin());
  packet.token = LoadU32(&datagram[20]);
  packet.value = LoadU32(&datagram[24]);
  packet.fragment = ReadFragment(&datagram[28]);
  packet.chunk = datagram.subspan(JoinData::kHeaderSize);
  return packet;
}

std::optional<AcceptData> DecodeAcceptData(Bytes datagram) {
  if (datagram.empty() || datagram[0] != kAcceptData ||
      !FragmentLengthFits(datagram, AcceptData::kHeaderSize))
    return std::nullopt;
  const auto peer = ReadEndpointImage(&datagram[8]);
  if (!peer) return std::nullopt;
  AcceptData packet;
  packet.slot = datagram[1];
  packet.token = LoadU32(&datagram[4]);
  packet.peer = *peer;
  packet.value = LoadU32(&datagram[36]);
  packet.fragment = ReadFragment(&datagram[40]);
  packet.chunk = datagram.subspan(AcceptData::kHeaderSize);
  return packet;
}

std::optional<RejectData> DecodeRejectData(Bytes datagram) {
  if (datagram.empty() || datagram[0] != kRejectData ||
      !FragmentLengthFits(datagram, RejectData::kHeaderSize))
    return std::nullopt;
  RejectData packet;
  packet.value = LoadU32(&datagram[4]);
  packet.fragment = ReadFragment(&datagram[8]);
  packet.chunk = datagram.subspan(RejectData::kHeaderSize);
  return packet;
}

std::optional<Redirect> DecodeRedirect(Bytes datagram) {
  if (!Is(datagram, kRedirect, Redirect::kSize)) return std::nullopt;
  Redirect packet;
  packet.count = LoadU32(&datagram[4]);
  const auto client = ReadEndpointImage(&datagram[8]);
  if (!client) return std::nullopt;
  packet.client = *client;
  const std::uint32_t listed = std::min(packet.count, Redirect::kMaxCandidates);
  for (std::uint32_t i = 0; i < listed; ++i) {
    const auto candidate = ReadEndpointImage(&datagram[36 + i * kEndpointImageSize]);
    if (!candidate) return std::nullopt;
    packet.candidates[i] = *candidate;
  }
  return packet;
}

std::optional<KickNotice> DecodeKickNotice(Bytes datagram) {
  if (!Is(datagram, kKickNotice, KickNotice::kSize)) return std::nullopt;
  return KickNotice{LoadU32(&datagram[4]), datagram[8]};
}

std::optional<LeaveNotice> DecodeLeaveNotice(Bytes datagram) {
  if (!Is(datagram, kLeaveNotice, LeaveNotice::kSize)) return std::nullopt;
  return LeaveNotice{LoadU32(&datagram[4]), datagram[8]};
}

}  // namespace Brel::Net
