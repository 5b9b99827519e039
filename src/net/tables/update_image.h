#pragma once
// The update image of a replicated table.
//
// Raw image, little-endian:
//   u32 revision of the source table the image brings the replica to
//   records in byte-wise key order, keys strictly increasing:
//     u8 key length n, n key bytes, u8 type code (replicated_value.h), then
//     for codes 0-2 the 4 value bytes, for code 3 a u8 length m and m string bytes
//   u8 end byte 5, the image's last byte
// Packed image (what travels): u16 raw length, then the raw image as one zlib stream (Brel::ZCompress).
//
// The reader refuses the whole image for anything else: a packed image that does not inflate to
// exactly its declared length, a record cut short or reaching into the end byte, an unknown type code,
// keys out of order or repeated, or a missing end byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "host/files/zlib_buffer.h"
#include "net/tables/replicated_value.h"

namespace Torvan {

inline constexpr std::uint8_t kUpdateEndByte = 5;
// The u16 length field bounds the raw image; the smallest is a revision and the end byte.
inline constexpr std::size_t kMaxRawUpdateBytes = 65535;
inline constexpr std::size_t kMinRawUpdateBytes = 5;
inline constexpr std::size_t kPackedUpdateHeaderBytes = 2;

// The bytes AppendUpdateRecord adds for this key and value.
std::size_t UpdateRecordBytes(std::string_view key, const ReplicatedValue& value);

// Raw image writing: the revision, the records in key order, then the end byte. Key and string
// lengths must already be checked (at most 255 bytes each).
void BeginUpdateImage(std::vector<std::uint8_t>& raw, std::uint32_t revision);
void AppendUpdateRecord(std::vector<std::uint8_t>& raw, std::string_view key, const ReplicatedValue& value);
void EndUpdateImage(std::vector<std::uint8_t>& raw);

// Writes the packed image of `raw` into out; its length, or 0 when it does not fit into capacity or
// the raw image is longer than the length field can say. A caller that packs often passes its own
// compressor; without one each call starts zlib afresh.
int PackUpdateImage(std::span<const std::uint8_t> raw, std::uint8_t* out, int capacity,
                    Brel::ZCompressor* compressor = nullptr);

// The raw image of a packed one, in `raw`; false when it is not exactly what its header declares.
bool InflateUpdateImage(const std::uint8_t* data, int length, std::vector<std::uint8_t>& raw);

struct UpdateRecordView {
  std::string_view key;
  ReplicatedType type;
  std::string_view bytes;
};

struct ParsedUpdate {
  std::uint32_t revision = 0;
  std::vector<UpdateRecordView> records;  // views into the raw image
};

// The records of a raw image, or nullopt when any part of it is malformed.
std::optional<ParsedUpdate> ParseUpdateImage(std::span<const std::uint8_t> raw);

}  // namespace Torvan
