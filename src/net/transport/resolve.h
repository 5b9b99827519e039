#pragma once
// Host names and dotted addresses to IPv4 endpoints, through the system resolver.
#include <cstdint>
#include <optional>

#include "net/transport/endpoint.h"

namespace Brel::Net {

// The first IPv4 address the resolver gives for `host`, at `port`; nothing when it gives none.
std::optional<Endpoint> ResolveIPv4(const char* host, std::uint16_t port);

}  // namespace Brel::Net
