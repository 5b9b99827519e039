#include "net/transport/endpoint.h"

#include <cstring>

#include "host/files/byte_order.h"

namespace Brel::Net {

void WriteEndpointImage(std::uint8_t* out, const Endpoint& endpoint) {
  std::memset(out, 0, kEndpointImageSize);
  StoreU16(out, kAddressFamilyIPv4);
  out[2] = static_cast<std::uint8_t>(endpoint.port >> 8);
  out[3] = static_cast<std::uint8_t>(endpoint.port);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(endpoint.address >> (24 - 8 * i));
}

std::optional<Endpoint> ReadEndpointImage(const std::uint8_t* image) {
  if (LoadU16(image) != kAddressFamilyIPv4) return std::nullopt;
  Endpoint endpoint;
  endpoint.port = static_cast<std::uint16_t>(image[2] << 8 | image[3]);
  endpoint.address =
      std::uint32_t{image[4]} << 24 | std::uint32_t{image[5]} << 16 | std::uint32_t{image[6]} << 8 | image[7];
  return endpoint;
}

bool IsAnswerableEndpoint(const Endpoint& named, const Endpoint& sender) {
  const std::uint32_t top = named.address >> 24;
  if (named.port == 0 || named.address == 0 || named.address == 0xffffffffu) return false;
  if (top >= 224 && top <= 239) return false;  // multicast
  if (named.IsLoopback() && !sender.IsLoopback()) return false;
  return true;
}

std::string ToString(const Endpoint& endpoint) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += '.';
    text += std::to_string((endpoint.address >> (24 - 8 * i)) & 0xff);
  }
  return text + ':' + std::to_string(endpoint.port);
}

}  // namespace Brel::Net
