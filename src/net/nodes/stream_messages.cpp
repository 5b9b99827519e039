#include "net/nodes/stream_messages.h"

#include <algorithm>
#include <cstring>

#include "net/nodes/framework_messages.h"

namespace Torvan {

namespace {

bool HasType(std::span<const std::uint8_t> payload, FrameworkMessage type) {
  return !payload.empty() && payload[0] == static_cast<std::uint8_t>(type);
}

void EncodePrefix(std::uint8_t* out, FrameworkMessage type, std::uint32_t streamId) {
  out[0] = static_cast<std::uint8_t>(type);
  out[1] = out[2] = out[3] = 0;
  Brel::StoreU32(out + 4, streamId);
}

}  // namespace

std::optional<StreamRequestView> DecodeStreamRequest(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kStreamRequest) || payload.size() < kStreamRequestBytes)
    return std::nullopt;
  const std::uint32_t id = Brel::LoadU32(payload.data() + 4);
  if (id == 0 ? payload.size() != kStreamRequestBytes : (payload.size() - kStreamRequestBytes) % 4 != 0)
    return std::nullopt;
  return StreamRequestView{id, payload[8], payload.subspan(kStreamRequestBytes)};
}

std::size_t EncodeHeaderRequest(std::uint8_t* out, std::uint8_t fragment) {
  EncodePrefix(out, FrameworkMessage::kStreamRequest, 0);
  out[8] = fragment;
  out[9] = out[10] = out[11] = 0;
  return kStreamRequestBytes;
}

std::size_t EncodeInputRequest(std::uint8_t* out, std::uint32_t streamId,
                               std::span<const std::uint32_t> held) {
  EncodePrefix(out, FrameworkMessage::kStreamRequest, streamId);
  Brel::StoreU32(out + 8, 0);
  for (std::size_t i = 0; i < held.size(); ++i) Brel::StoreU32(out + kStreamRequestBytes + 4 * i, held[i]);
  return StreamRequestBytes(held.size());
}

std::optional<StreamHeaderView> DecodeStreamHeader(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kStreamHeader) || payload.size() < kStreamHeaderPrefixBytes)
    return std::nullopt;
  const std::uint8_t* bytes = payload.data();
  StreamHeaderView view{bytes[1],
                        Brel::LoadU32(bytes + 4),
                        bytes[8],
                        bytes[9],
                        Brel::LoadU16(bytes + 10),
                        Brel::LoadU16(bytes + 12),
                        Brel::LoadU16(bytes + 14),
                        {}};
  const std::size_t offset = kStreamFragmentBytes * view.index;
  const std::size_t end = std::min<std::size_t>(offset + kStreamFragmentBytes, view.total);
  const bool placed = view.tracks > 0 && view.total > 0 &&
                      view.count == (view.total + kStreamFragmentBytes - 1) / kStreamFragmentBytes &&
                      view.index < view.count && view.offset == offset && view.end == end &&
                      payload.size() == kStreamHeaderPrefixBytes + end - offset;
  if (!placed) return std::nullopt;
  view.data = payload.subspan(kStreamHeaderPrefixBytes);
  return view;
}

std::vector<std::vector<std::uint8_t>> BuildStreamHeaders(std::uint8_t tracks, std::uint32_t streamId,
                                                          std::span<const std::uint8_t> packed) {
  const std::size_t count = (packed.size() + kStreamFragmentBytes - 1) / kStreamFragmentBytes;
  std::vector<std::vector<std::uint8_t>> fragments;
  fragments.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset = kStreamFragmentBytes * i;
    const std::size_t length = std::min(kStreamFragmentBytes, packed.size() - offset);
    std::vector<std::uint8_t>& message = fragments.emplace_back(kStreamHeaderPrefixBytes + length);
    EncodePrefix(message.data(), FrameworkMessage::kStreamHeader, streamId);
    message[1] = tracks;
    message[8] = static_cast<std::uint8_t>(i);
    message[9] = static_cast<std::uint8_t>(count);
    Brel::StoreU16(message.data() + 10, static_cast<std::uint16_t>(offset));
    Brel::StoreU16(message.data() + 12, static_cast<std::uint16_t>(offset + length));
    Brel::StoreU16(message.data() + 14, static_cast<std::uint16_t>(packed.size()));
    std::memcpy(message.data() + kStreamHeaderPrefixBytes, packed.data() + offset, length);
  }
  return fragments;
}

std::optional<StreamInputView> DecodeStreamInput(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kStreamInput) || payload.size() < kStreamInputPrefixBytes)
    return std::nullopt;
  const std::uint8_t records = payload[1];
  std::size_t at = kStreamInputPrefixBytes;
  for (std::size_t track = 0; track < records; ++track) {
    if (payload.size() - at < kStreamRecordPrefixBytes) return std::nullopt;
    const std::uint32_t first = Brel::LoadU32(payload.data() + at);
    const std::uint32_t end = Brel::LoadU32(payload.data() + at + 4);
    if (first > end || end - first > kStreamRecordWords) return std::nullopt;
    at += kStreamRecordPrefixBytes;
    if (payload.size() - at < 2 * std::size_t{end - first}) return std::nullopt;
    at += 2 * std::size_t{end - first};
  }
  if (at != payload.size()) return std::nullopt;
  return StreamInputView{records, Brel::LoadU32(payload.data() + 4), payload};
}

void EncodeStreamInputPrefix(std::uint8_t* out, std::uint8_t records, std::uint32_t streamId) {
  EncodePrefix(out, FrameworkMessage::kStreamInput, streamId);
  out[1] = records;
}

std::size_t AppendStreamRecord(std::uint8_t* out, std::uint32_t first, std::span<const std::uint16_t> words) {
  Brel::StoreU32(out, first);
  Brel::StoreU32(out + 4, first + static_cast<std::uint32_t>(words.size()));
  for (std::size_t i = 0; i < words.size(); ++i)
    Brel::StoreU16(out + kStreamRecordPrefixBytes + 2 * i, words[i]);
  return kStreamRecordPrefixBytes + 2 * words.size();
}

void EncodeStreamIdle(std::uint8_t (&out)[kStreamIdleBytes], std::uint32_t streamId) {
  EncodePrefix(out, FrameworkMessage::kStreamIdle, streamId);
}

std::optional<std::uint32_t> DecodeStreamIdle(std::span<const std::uint8_t> payload) {
  if (!HasType(payload, FrameworkMessage::kStreamIdle) || payload.size() != kStreamIdleBytes)
    return std::nullopt;
  return Brel::LoadU32(payload.data() + 4);
}

}  // namespace Torvan
