#pragma once

// The window image file: a 32-bit bit-field BMP.
//
// Layout (little-endian):
//   0  "BM"            2  file size = 70 + w*h*4      6  0 (reserved)      10  70 (pixel offset)
//   14 40 (info size)  18 width   22 height (positive: rows bottom-up)    26  1 (planes)
//   28 32 (bits)       30 3 (bit fields)   34 w*h*4 (image size)   38..53 zero (resolution, palette)
//   54 0x00FF0000 red mask   58 0x0000FF00 green   62 0x000000FF blue   66 0 (fourth mask)
//   70 pixels: bottom row first, rows packed; each pixel the bytes B, G, R, A
// Source images are given top row first, in the same pixel byte order (see render/capture/window_image.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace Brel {

inline constexpr std::size_t kBmpHeaderSize = 70;

// The 70-byte header for a width x height image; empty when the file would not fit the format's
// 32-bit sizes or a side is zero.
std::optional<std::array<std::uint8_t, kBmpHeaderSize>> EncodeBmpHeader(std::uint32_t width,
                                                                        std::uint32_t height);

}  // namespace Brel
