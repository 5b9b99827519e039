#pragma once
// Framework messages: the first byte of every payload nodes exchange through the transport names one.
// Multi-byte fields are little-endian; pad bytes are written as zero and never read.
//
//   type  name           length                 layout
//   0     TableAck       8                      u8 type, 3 pad, u32 revision acknowledged
//   1     TableUpdate    8 + update image       u8 type, 3 pad, u32 revision the image brings the peer
//                                               to, then the packed update image (net/tables)
//   4     SyncStart      8                      u8 type, u8 player count, u8 the receiver's player
//                                               index, pad, u32 session id
//   6     InputFrames    16 + 4 per player      u8 type, u8 sender's player index, 5 u16 words of the
//                                               sender's track (frames t-5 .. t-1), u32 session id,
//                                               per player the u32 frames the sender holds (t for the
//                                               track the words come from)
//   8     SyncEnd        12                     u8 type, 3 pad, u32 session id, u32 player index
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

inline constexpr std::size_t kSyncStartBytes = 8;
inline constexpr std::size_t kInputFramesHeaderBytes = 16;
inline constexpr std::size_t kInputFramesWords = 5;
inline constexpr std::size_t kSyncEndBytes = 12;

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

struct SyncStartView {
  std::uint8_t playerCount = 0;
  std::uint8_t playerIndex = 0;
  std::uint32_t sessionId = 0;
};
void EncodeSyncStart(std::uint8_t (&out)[kSyncStartBytes], const SyncStartView& start);
// A SyncStart of exactly kSyncStartBytes.
std::optional<SyncStartView> DecodeSyncStart(std::span<const std::uint8_t> payload);

// The length of an InputFrames for `players` players.
constexpr std::size_t InputFramesBytes(std::size_t players) { return kInputFramesHeaderBytes + 4 * players; }
// Builds an InputFrames in `out` (InputFramesBytes(counts.size()) bytes): `words` (at most five, the
// rest zero) of player `sender`'s frames, and the frames held of every player.
void EncodeInputFrames(std::uint8_t* out, std::uint8_t sender, std::uint32_t sessionId,
                       std::span<const std::uint16_t> words, std::span<const std::uint32_t> counts);
struct InputFramesView {
  std::uint8_t sender = 0;
  std::uint32_t sessionId = 0;
  std::span<const std::uint8_t> payload;  // the whole message
  std::size_t Players() const { return (payload.size() - kInputFramesHeaderBytes) / 4; }
  std::uint32_t Count(std::size_t player) const;
  std::uint16_t Word(std::size_t index) const;
};
// An InputFrames of 16 + 4 x n bytes, n at least 1 (the session judges n).
std::optional<InputFramesView> DecodeInputFrames(std::span<const std::uint8_t> payload);

struct SyncEndView {
  std::uint32_t sessionId = 0;
  std::uint32_t playerIndex = 0;
};
// A SyncEnd of exactly kSyncEndBytes.
std::optional<SyncEndView> DecodeSyncEnd(std::span<const std::uint8_t> payload);

inline constexpr std::size_t kScriptMessageHeaderBytes = 8;
inline constexpr std::size_t kScriptAckBytes = 8;

// The header of a ScriptMessage in the first kScriptMessageHeaderBytes of out (sequence 0: no
// acknowledgement wanted); the packed table follows it.
void EncodeScriptMessageHeader(std::uint8_t* out, std::uint32_t sequence);
struct ScriptMessageView {
  std::uint32_t sequence = 0;
  std::span<const std::uint8_t> table;  // the packed table, into the payload
};
// A ScriptMessage of at least kScriptMessageHeaderBytes.
std::optional<ScriptMessageView> DecodeScriptMessage(std::span<const std::uint8_t> payload);

void EncodeScriptAck(std::uint8_t (&out)[kScriptAckBytes], std::uint32_t sequence);
// The sequence of a ScriptAck of exactly kScriptAckBytes.
std::optional<std::uint32_t> DecodeScriptAck(std::span<const std::uint8_t> payload);

}  // namespace Torvan
