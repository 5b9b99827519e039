#pragma once
// IPv4 endpoints and the 28-byte image in which packets carry them and records store them.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Brel::Net {

inline constexpr std::size_t kEndpointImageSize = 28;
inline constexpr std::uint16_t kAddressFamilyIPv4 = 2;

struct Endpoint {
  std::uint32_t address = 0;  // host order: 127.0.0.1 is 0x7f000001
  std::uint16_t port = 0;

  friend auto operator<=>(const Endpoint&, const Endpoint&) = default;

  bool IsLoopback() const { return (address >> 24) == 127; }
  // Both fields in one word, so a record's endpoint can be an atomic.
  std::uint64_t Pack() const { return std::uint64_t{address} << 16 | port; }
  static Endpoint Unpack(std::uint64_t packed) {
    return {static_cast<std::uint32_t>(packed >> 16), static_cast<std::uint16_t>(packed)};
  }
};

constexpr Endpoint MakeEndpoint(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                                std::uint16_t port) {
  return {std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d, port};
}

// Family 2 (little-endian), port (big-endian), address (network order), 20 zero bytes.
void WriteEndpointImage(std::uint8_t* out, const Endpoint& endpoint);
// Nothing when the family is not IPv4: no other family is ever produced here.
std::optional<Endpoint> ReadEndpointImage(const std::uint8_t* image);

// Whether a node may send to `named` because a datagram from `sender` asked it to: a real unicast
// address and port, and loopback only for a sender that is itself on this host.
bool IsAnswerableEndpoint(const Endpoint& named, const Endpoint& sender);

std::string ToString(const Endpoint& endpoint);

// An endpoint that one thread may replace while others read it.
class AtomicEndpoint {
 public:
  Endpoint Load() const { return Endpoint::Unpack(packed_.load(std::memory_order_acquire)); }
  void Store(const Endpoint& endpoint) { packed_.store(endpoint.Pack(), std::memory_order_release); }

 private:
  std::atomic<std::uint64_t> packed_{0};
};

}  // namespace Brel::Net
