#pragma once
// Tables that peers send (join data, replies, script messages, stream headers) in the memory form of
// table_packing.h: u32 image length, then the zlib stream of the table byte image.
#include <cstdint>

#include "squirrel.h"

namespace Torvan {

// A peer's image is refused above this length, however well it compresses.
inline constexpr std::uint32_t kMaxPeerTableImageBytes = 1u << 20;
// Deflate never expands data by more than this factor (plus a little for the stream's framing).
inline constexpr std::uint32_t kMostDeflateRatio = 1032;
inline constexpr std::uint32_t kDeflateFramingBytes = 64;

// Merges the table a peer sent into `table`. The declared image length is checked against both limits
// before anything is allocated; false, changing nothing, for a refused or damaged message.
bool UnpackPeerTable(HSQUIRRELVM vm, const HSQOBJECT& table, const void* bytes, std::uint32_t size);

}  // namespace Torvan
