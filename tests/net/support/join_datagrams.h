#pragma once
// Datagrams of the joining of a server as a client (or a forger) sends them, for tests to inject.
#include <cstdint>
#include <span>
#include <vector>

#include "net/transport/packets.h"
#include "net/transport/session_id.h"

namespace vemra::test {

using Datagram = std::vector<std::uint8_t>;

template <class Packet>
Datagram Encoded(const Packet& packet) {
  Datagram out(Brel::Net::kMaxBlockSize + 64);
  out.resize(Brel::Net::Encode(packet, out.data()));
  return out;
}

inline Datagram JoinRequest(std::uint32_t token) {
  return Encoded(Brel::Net::Join{Brel::Net::MakeSessionId(nullptr), token});
}

// Every JoinData fragment of `block`, in order.
inline std::vector<Datagram> JoinDataBlock(std::uint32_t token, std::span<const std::uint8_t> block,
                                           std::uint32_t value = 0) {
  using namespace Brel::Net;
  const SessionId session = MakeSessionId(nullptr);
  return EncodeBlock(block, JoinData::kHeaderSize,
                     [&](const FragmentHeader& fragment, Bytes chunk, std::uint8_t* out) {
                       return Encode(JoinData{session, token, value, fragment, chunk}, out);
                     });
}

}  // namespace vemra::test
