#pragma once
// The header that script recorders store in a replay file: the table byte image (table_image.h) of
// their "userdata" value, compressed, in a framing of its own (neither the table files' nor the network
// forms'):
//   offset 0  i32 packed size P
//   offset 4  i32 raw size R: the length of the image, at most kMaxTableImageSize
//   offset 8  P bytes: one zlib stream that inflates to exactly R bytes
// An empty header (a replay written without one) stands for an empty table.
#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sqrat/object.h"

namespace Torvan {

// The header for `value` (a table or array; any other value is stored as an empty image). nullopt
// when the value cannot be imaged (a container holding itself, over the image limits) or does not
// compress.
std::optional<std::vector<std::uint8_t>> MakeReplayHeader(HSQUIRRELVM vm, const Sqrat::Object& value);

// The image inside a header: empty for an empty header; nullopt when the header is shorter than its
// prefix, its sizes disagree with its length or the limit, or the stream does not inflate to R bytes.
std::optional<std::vector<char>> ReplayHeaderImage(const std::uint8_t* header, std::size_t size);

// The image in the header of the replay file `path` of that version; nullopt when the file is no such
// replay or its header is damaged. Safe on any thread (it touches no machine).
std::optional<std::vector<char>> ReadReplayHeaderImage(const char* path, std::uint32_t version);

// Merges an image into a table; an empty image changes nothing. False, the table untouched, when the
// image is damaged.
bool MergeReplayHeaderImage(HSQUIRRELVM vm, const HSQOBJECT& table, const std::vector<char>& image);
// A new table holding the image; null when the image is damaged.
Sqrat::Object NewTableFromReplayHeaderImage(HSQUIRRELVM vm, const std::vector<char>& image);

}  // namespace Torvan
