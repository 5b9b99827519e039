#pragma once
// Framework messages: the first byte of every payload nodes exchange through the transport names one.
// Multi-byte fields are little-endian; pad bytes are written as zero and never read.
//
//   type  name           length                 layout
//   0     TableAck       8                      u8 type, 3 pad, u32 revision acknowledged
//   1     TableUpdate    8 + update image       u8 type, 3 pad, u32 revision the image brings the peer
//                                               to, then the packed update image (net/tables)
//   4     SyncStart      8                      the input session
//   6     InputFrames    16 + 4 per player      the input session
//   8     SyncEnd        12                     the input session
//   9-12  Stream...      varies                 the streaming session
//   13    ScriptMessage  8 + packed table       script messages
//   14    ScriptAck      8                      script messages
// Types 2, 3, 5, 7 and above 14 mean nothing. A decoder refuses a message shorter than its type allows
// (or, for fixed lengths, of any other length), so no field is read past the payload's end.
#include <cstdint>
#include <optional>
#include <span>

namespace Torvan {

enum class FrameworkMessage : std::uint8_t {
  kTableAck = 0,
  kTableUpdate = 1,
  kSyncStart = 4,
  kInputFrames = 6,
  kSyncEnd = 8,
  kStreamRequest = 9,
  kStreamHeader = 10,
  kStreamInput = 11,
  kStreamIdle = 12,
  kScriptMessage = 13,
  kScriptAck = 14,
};

inline constexpr std::size_t kTableAckBytes = 8;
inline constexpr std::size_t kTableUpdateHeaderBytes = 8;
// The largest payload the transport sends (its kMaxPayload): a TableUpdate's image fits in the rest.
inline constexpr std::size_t kMaxMessageBytes = 1279;
// The buffer the game thread builds outgoing messages in.
inline constexpr std::size_t kMessageBufferBytes = 16384;

// The message type of a payload; nullopt for an empty one.
std::optional<std::uint8_t> MessageType(std::span<const std::uint8_t> payload);

void EncodeTableAck(std::uint8_t (&out)[kTableAckBytes], std::uint32_t revision);
// The revision of a TableAck of exactly kTableAckBytes.
std::optional<std::uint32_t> DecodeTableAck(std::span<const std::uint8_t> payload);

// The header of a TableUpdate, in the first kTableUpdateHeaderBytes of out; the image follows it.
void EncodeTableUpdateHeader(std::uint8_t* out, std::uint32_t revision);
struct TableUpdateView {
  std::uint32_t revision = 0;
  std::span<const std::uint8_t> image;  // into the payload
};
// A TableUpdate of at least kTableUpdateHeaderBytes.
std::optional<TableUpdateView> DecodeTableUpdate(std::span<const std::uint8_t> payload);

}  // namespace Torvan
