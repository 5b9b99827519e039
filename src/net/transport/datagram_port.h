#pragma once
// Where the protocol core sends its datagrams: a socket in the program, a simulated network in tests.
// Send may be called from several threads at once.
#include <cstdint>
#include <span>

#include "net/transport/endpoint.h"

namespace Brel::Net {

class DatagramPort {
 public:
  virtual ~DatagramPort() = default;
  // False when the datagram could not be handed to the network.
  virtual bool Send(std::span<const std::uint8_t> datagram, const Endpoint& to) = 0;
};

}  // namespace Brel::Net
