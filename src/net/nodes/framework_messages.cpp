#include "net/nodes/framework_messages.h"

#include "host/files/byte_order.h"

namespace Torvan {

namespace {

constexpr std::size_t kRevisionOffset = 4;

bool HasType(std::span<const std::uint8_t> payload, FrameworkMessage type) {
  return !payload.empty() && payload[0] == static_cast<std::uint8_t>(type);
}

void EncodeHeader(std::uint8_t* out, FrameworkMessage type, std::uint32_t revision) {
  out[0] = static_cast<std::uint8_t>(type);
  out[1] = out[2] = out[3] = 0;
  Brel::StoreU32(out + kRevisionOffset, revision);
}

}  // namespace

std::optional<std::uint8_t> MessageType(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  return payload[0];
}

void EncodeTableAck(std::uint8_t (&out)[kTableAckBytes], std::uint32_t revision) {
  EncodeHeader(out, FrameworkMessage::kTableAck, revision);
}

std::optional<std::uint32_t> DecodeTableAck(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kTableAck) || payload.size() != kTableAckBytes) return std::nullopt;
  return Brel::LoadU32(payload.data() + kRevisionOffset);
}

void EncodeTableUpdateHeader(std::uint8_t* out, std::uint32_t revision) {
  EncodeHeader(out, FrameworkMessage::kTableUpdate, revision);
}

std::optional<TableUpdateView> DecodeTableUpdate(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kTableUpdate) || payload.size() < kTableUpdateHeaderBytes)
    return std::nullopt;
  return TableUpdateView{Brel::LoadU32(payload.data() + kRevisionOffset),
                         payload.subspan(kTableUpdateHeaderBytes)};
}

}  // namespace Torvan
