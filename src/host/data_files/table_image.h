#pragma once

// The table byte image: a type-tagged, recursive dump of a Squirrel table or array, used by table
// files, network messages and replay headers.
//
// Little-endian. A container is a run of entries closed by the end tag 0x01000001 (OT_NULL):
//   entry  = u32 key tag, key, u32 value tag, value
//   keys   : 0x05000002 integer -> i32;  0x08000010 string -> u32 length, bytes
//   values : 0x01000008 bool -> 1 byte;  0x05000002 integer -> i32;  0x05000004 float -> f32;
//            0x08000010 string -> u32 length, bytes;  0x0A000020 table -> nested container;
//            0x08000040 array -> u32 count, then the nested container (elements keyed by index)
//            only when count != 0;  0x0A000080 user data -> u32 length, bytes;
//            any other tag (null, closures, classes, instances...) -> nothing.
// Where a key is expected, any tag but the two key tags ends the container, so a null value's tag is
// never mistaken for the end.
//
// Limits: an image is at most kMaxTableImageSize bytes and kMaxTableImageDepth containers deep. The
// writer fails rather than exceed them (which also stops a container that holds itself); the reader
// checks a whole image before it touches the target, so a damaged or truncated image changes nothing.

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/data_files/byte_buffer.h"

namespace Torvan {

inline constexpr std::uint32_t kTableImageEndTag = OT_NULL;
inline constexpr std::uint32_t kMaxTableImageSize = 64u << 20;
inline constexpr int kMaxTableImageDepth = 128;

// Appends the image of a table or array at the buffer's position; for any other value only the end
// tag. False (the buffer then holds a partial image) for a container that holds itself, one nested
// deeper than the limit, or an image larger than the limit. Pairs whose key is neither an integer nor
// a string are skipped. User data is written with its real size. The machine's stack is unchanged.
bool WriteTableImage(ByteBuffer& out, HSQUIRRELVM vm, const HSQOBJECT& container);

// Merges the image at the buffer's position into a table or array and moves the position past it:
// existing keys the image lacks stay, nested tables merge key by key, arrays grow to the stored count
// but never shrink. False, with the target and the position untouched, when the target is not a table
// or array or the image is damaged: truncated, over the limits, or with a length or an array count the
// bytes present cannot hold. Entries the target refuses (an index outside an array) are dropped.
bool ReadTableImage(ByteBuffer& in, HSQUIRRELVM vm, const HSQOBJECT& container);

// The length of the well-formed container image at the start of `data`, or nullopt.
std::optional<std::size_t> MeasureTableImage(const char* data, std::size_t size);

}  // namespace Torvan
