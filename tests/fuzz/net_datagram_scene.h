// The nodes the net_datagram target sends between, shared with its seeds: the first byte of an input
// picks the sender (its low bits, an index into kSenders) and the receiving core (kToClient set: the
// connected client, else the server); the rest is the datagram.
#pragma once

#include <cstdint>

#include "net/transport/endpoint.h"

namespace vemra::fuzz::net {

using Brel::Net::Endpoint;
using Brel::Net::MakeEndpoint;

inline constexpr Endpoint kServer = MakeEndpoint(10, 0, 0, 1, 5000);
inline constexpr Endpoint kPeer = MakeEndpoint(10, 0, 0, 2, 5000);        // slot 0, and the client
inline constexpr Endpoint kJoiner = MakeEndpoint(10, 0, 0, 3, 5000);      // slot 1, joined
inline constexpr Endpoint kUpstream = MakeEndpoint(10, 0, 0, 9, 5000);    // what the server knocks at
inline constexpr Endpoint kLocalPeer = MakeEndpoint(127, 0, 0, 1, 6000);  // slot 2
inline constexpr Endpoint kForger = MakeEndpoint(10, 0, 0, 66, 6666);
inline constexpr Endpoint kSenders[] = {kServer, kPeer, kJoiner, kUpstream, kLocalPeer, kForger};

enum Sender : std::uint8_t {
  kFromServer,
  kFromPeer,
  kFromJoiner,
  kFromUpstream,
  kFromLocalPeer,
  kFromForger
};
inline constexpr std::uint8_t kToClient = 0x80;

inline constexpr std::uint32_t kPeerToken = 7;
inline constexpr std::uint32_t kLocalPeerToken = 8;
inline constexpr std::uint32_t kReceivingToken = 9;  // slot 3 receives join data from kForger

}  // namespace vemra::fuzz::net
