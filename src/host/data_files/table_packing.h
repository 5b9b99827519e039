#pragma once

// Compressed table images in memory, as network messages carry them:
//   u32 unpacked image length U, then the zlib stream of the image.
// (Table files carry the packed size instead; the two framings are not interchangeable.)

#include <squirrel.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Torvan {

struct CompressedTableImage {
  std::vector<std::uint8_t> stream;  // zlib
  std::uint32_t imageLength = 0;
};

// The image of `container` (see WriteTableImage) compressed; nullopt when the image cannot be written.
std::optional<CompressedTableImage> CompressTableImage(HSQUIRRELVM vm, const HSQOBJECT& container);

// Inflates a stream that must give exactly `imageLength` bytes (at most kMaxTableImageSize) and merges
// the image into `container`; false, changing nothing, for anything damaged.
bool InflateTableImage(HSQUIRRELVM vm, const HSQOBJECT& container, const void* stream,
                       std::uint32_t streamSize, std::uint32_t imageLength);

// Bytes written (stream size + 4); 0 when `table` is not a table, its image cannot be written or the
// message does not fit in `capacity`.
std::uint32_t PackTableToBuffer(HSQUIRRELVM vm, const HSQOBJECT& table, void* out, std::uint32_t capacity);
// The message in `out` (resized to it); its size is returned. Not a table or an image that cannot be
// written: `out` is emptied and 0 returned.
std::uint32_t PackTableToVector(HSQUIRRELVM vm, const HSQOBJECT& table, std::vector<std::uint8_t>& out);

// Merge a message into `table`. False, changing nothing, when the input is 4 bytes or less, the target
// is not a table or the message is damaged.
bool UnpackTableFromBuffer(HSQUIRRELVM vm, const HSQOBJECT& table, const void* data, std::uint32_t size);
bool UnpackTableFromVector(HSQUIRRELVM vm, const HSQOBJECT& table, const std::vector<std::uint8_t>& in);

}  // namespace Torvan
