#pragma once
// Plain IPv4 datagram sockets as the proxy, its tests and the transport's benchmark make them.
#include <netinet/in.h>

#include <cstdint>

namespace netimpair {

// 127.0.0.1 at `port`.
sockaddr_in LoopbackAddress(std::uint16_t port);

// A socket bound to `address` with 4 MiB buffers each way where the system allows it (room for bursts:
// a socket that drops on its own would muddle the counts); -1 when it cannot be made or bound.
int BoundSocket(const sockaddr_in& address, bool nonBlocking = false);
inline int LoopbackSocket() { return BoundSocket(LoopbackAddress(0)); }

// The port the socket is bound to.
std::uint16_t PortOf(int fd);

}  // namespace netimpair
