#include "net/transport/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace Brel::Net {

std::optional<Endpoint> ResolveIPv4(const char* host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  if (::getaddrinfo(host, std::to_string(port).c_str(), &hints, &results) != 0 || !results)
    return std::nullopt;
  std::optional<Endpoint> found;
  if (results->ai_family == AF_INET) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(results->ai_addr);
    found = Endpoint{ntohl(address->sin_addr.s_addr), ntohs(address->sin_port)};
  }
  ::freeaddrinfo(results);
  return found;
}

}  // namespace Brel::Net
