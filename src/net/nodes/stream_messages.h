#pragma once
// The streaming messages (types 9-12, little-endian, pads written as zero):
//
//   9   StreamRequest  12, or 12 + 4 per track   u8 type, 3 pad, u32 stream id (0 while the requester
//                                                has no whole header); id 0: u8 the fragment wanted, 3
//                                                pad; otherwise 4 pad, then per track the u32 words held
//   10  StreamHeader   16 + up to 512            u8 type, u8 tracks, 2 zero, u32 stream id, u8 fragment
//                                                index, u8 fragment count, u16 offset, u16 end, u16 total
//                                                length of the packed header, then its bytes [offset, end)
//   11  StreamInput    8 + per track 8 + 2 x k   u8 type, u8 records, 2 pad, u32 stream id, then per
//                                                track u32 first frame, u32 end frame and the k = end -
//                                                first u16 words (k at most 24)
//   12  StreamIdle     8                         u8 type, 3 pad, u32 stream id
//
// The decoders take only what a streaming node can have built: every field that places bytes is checked
// against the message's length before it is trusted, so no forged message reads or writes past its end.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/files/byte_order.h"

namespace Torvan {

inline constexpr std::size_t kStreamRequestBytes = 12;
inline constexpr std::size_t kStreamHeaderPrefixBytes = 16;
inline constexpr std::size_t kStreamFragmentBytes = 512;
inline constexpr std::size_t kStreamInputPrefixBytes = 8;
inline constexpr std::size_t kStreamRecordPrefixBytes = 8;
inline constexpr std::uint32_t kStreamRecordWords = 24;
inline constexpr std::size_t kStreamIdleBytes = 8;
// The header's offsets and total are u16: a longer packed header cannot be streamed.
inline constexpr std::size_t kMaxStreamHeaderBytes = 65535;

// ---- StreamRequest ----

struct StreamRequestView {
  std::uint32_t streamId = 0;
  std::uint8_t fragment = 0;  // with id 0
  std::span<const std::uint8_t> positions;
  std::size_t Tracks() const { return positions.size() / 4; }
  std::uint32_t Position(std::size_t track) const { return Brel::LoadU32(positions.data() + 4 * track); }
};
// Id 0: exactly 12 bytes; any other id: 12 + 4 x n (the server judges n against its tracks).
std::optional<StreamRequestView> DecodeStreamRequest(std::span<const std::uint8_t> payload);
// A request for header fragment `fragment` in out[0, 12); returns 12.
std::size_t EncodeHeaderRequest(std::uint8_t* out, std::uint8_t fragment);
// A request of stream `streamId` with the words held per track; returns its length (12 + 4 x tracks).
std::size_t EncodeInputRequest(std::uint8_t* out, std::uint32_t streamId,
                               std::span<const std::uint32_t> held);
inline constexpr std::size_t StreamRequestBytes(std::size_t tracks) {
  return kStreamRequestBytes + 4 * tracks;
}

// ---- StreamHeader ----

struct StreamHeaderView {
  std::uint8_t tracks = 0;
  std::uint32_t streamId = 0;
  std::uint8_t index = 0;
  std::uint8_t count = 0;
  std::uint16_t offset = 0;
  std::uint16_t end = 0;
  std::uint16_t total = 0;
  std::span<const std::uint8_t> data;
  // Whether it belongs to the same header as `other` (the same total, fragment count and tracks).
  bool SameHeader(const StreamHeaderView& other) const {
    return total == other.total && count == other.count && tracks == other.tracks;
  }
};
// A fragment that is where its index says: total above 0, count = ceil(total / 512), index below
// count, offset = 512 x index, end = min(offset + 512, total), 16 + end - offset bytes, and a track.
std::optional<StreamHeaderView> DecodeStreamHeader(std::span<const std::uint8_t> payload);
// The fragments of a packed header (1 to kMaxStreamHeaderBytes bytes), in order.
std::vector<std::vector<std::uint8_t>> BuildStreamHeaders(std::uint8_t tracks, std::uint32_t streamId,
                                                          std::span<const std::uint8_t> packed);
// Rewrites the stream id of a built message of any streaming type.
inline void SetStreamId(std::uint8_t* message, std::uint32_t streamId) {
  Brel::StoreU32(message + 4, streamId);
}

// ---- StreamInput ----

struct StreamRecord {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  const std::uint8_t* words = nullptr;  // end - first u16
  std::uint16_t Word(std::size_t i) const { return Brel::LoadU16(words + 2 * i); }
};
struct StreamInputView {
  std::uint8_t records = 0;
  std::uint32_t streamId = 0;
  std::span<const std::uint8_t> payload;  // the whole message
  // The records in track order, each handed to `take(track, record)`.
  template <class Take>
  void ForEach(Take&& take) const {
    std::size_t at = kStreamInputPrefixBytes;
    for (std::size_t track = 0; track < records; ++track) {
      const StreamRecord record{Brel::LoadU32(payload.data() + at), Brel::LoadU32(payload.data() + at + 4),
                                payload.data() + at + kStreamRecordPrefixBytes};
      take(track, record);
      at += kStreamRecordPrefixBytes + 2 * std::size_t{record.end - record.first};
    }
  }
};
// Records that fill the message exactly, each with first <= end and end - first <= 24.
std::optional<StreamInputView> DecodeStreamInput(std::span<const std::uint8_t> payload);
// Starts a StreamInput in out[0, 8); records follow with AppendStreamRecord.
void EncodeStreamInputPrefix(std::uint8_t* out, std::uint8_t records, std::uint32_t streamId);
// Writes one record at `out`; returns its length.
std::size_t AppendStreamRecord(std::uint8_t* out, std::uint32_t first, std::span<const std::uint16_t> words);

// ---- StreamIdle ----

void EncodeStreamIdle(std::uint8_t (&out)[kStreamIdleBytes], std::uint32_t streamId);
// The stream id of a StreamIdle of exactly 8 bytes.
std::optional<std::uint32_t> DecodeStreamIdle(std::span<const std::uint8_t> payload);

}  // namespace Torvan
