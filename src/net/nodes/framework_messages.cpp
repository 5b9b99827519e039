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

void EncodeSyncStart(std::uint8_t (&out)[kSyncStartBytes], const SyncStartView& start) {
  EncodeHeader(out, FrameworkMessage::kSyncStart, start.sessionId);
  out[1] = start.playerCount;
  out[2] = start.playerIndex;
}

std::optional<SyncStartView> DecodeSyncStart(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kSyncStart) || payload.size() != kSyncStartBytes)
    return std::nullopt;
  return SyncStartView{payload[1], payload[2], Brel::LoadU32(payload.data() + 4)};
}

void EncodeInputFrames(std::uint8_t* out, std::uint8_t sender, std::uint32_t sessionId,
                       std::span<const std::uint16_t> words, std::span<const std::uint32_t> counts) {
  out[0] = static_cast<std::uint8_t>(FrameworkMessage::kInputFrames);
  out[1] = sender;
  for (std::size_t i = 0; i < kInputFramesWords; ++i)
    Brel::StoreU16(out + 2 + 2 * i, i < words.size() ? words[i] : 0);
  Brel::StoreU32(out + 12, sessionId);
  for (std::size_t j = 0; j < counts.size(); ++j)
    Brel::StoreU32(out + kInputFramesHeaderBytes + 4 * j, counts[j]);
}

std::uint32_t InputFramesView::Count(std::size_t player) const {
  return Brel::LoadU32(payload.data() + kInputFramesHeaderBytes + 4 * player);
}

std::uint16_t InputFramesView::Word(std::size_t index) const {
  return Brel::LoadU16(payload.data() + 2 + 2 * index);
}

std::optional<InputFramesView> DecodeInputFrames(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kInputFrames) || payload.size() < InputFramesBytes(1) ||
      (payload.size() - kInputFramesHeaderBytes) % 4 != 0)
    return std::nullopt;
  return InputFramesView{payload[1], Brel::LoadU32(payload.data() + 12), payload};
}

std::optional<SyncEndView> DecodeSyncEnd(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kSyncEnd) || payload.size() != kSyncEndBytes) return std::nullopt;
  return SyncEndView{Brel::LoadU32(payload.data() + 4), Brel::LoadU32(payload.data() + 8)};
}

void EncodeScriptMessageHeader(std::uint8_t* out, std::uint32_t sequence) {
  EncodeHeader(out, FrameworkMessage::kScriptMessage, sequence);
}

std::optional<ScriptMessageView> DecodeScriptMessage(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kScriptMessage) || payload.size() < kScriptMessageHeaderBytes)
    return std::nullopt;
  return ScriptMessageView{Brel::LoadU32(payload.data() + kRevisionOffset),
                           payload.subspan(kScriptMessageHeaderBytes)};
}

void EncodeScriptAck(std::uint8_t (&out)[kScriptAckBytes], std::uint32_t sequence) {
  EncodeHeader(out, FrameworkMessage::kScriptAck, sequence);
}

std::optional<std::uint32_t> DecodeScriptAck(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kScriptAck) || payload.size() != kScriptAckBytes)
    return std::nullopt;
  return Brel::LoadU32(payload.data() + kRevisionOffset);
}

}  // namespace Torvan
