#pragma once

// The picture the game window shows, for the crash record: the back buffer as last drawn.
//
// Layout: `width` x `height` 32-bit pixels, top row first, rows packed without gaps; each pixel is the
// bytes B, G, R, A (a little-endian 0xAARRGGBB word), the order a 32-bit bit-field bitmap with masks
// red 0x00FF0000, green 0x0000FF00, blue 0x000000FF expects. A writer of a bottom-up bitmap emits the
// rows in reverse.

#include <cstdint>
#include <functional>
#include <vector>

#include "render/capture/texture_readback.h"

namespace Brel::D3D11Graphics {

struct WindowImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
};

// False when there is no back buffer or it cannot be read. Must run on the drawing thread (or after
// the device was made current on the calling thread) while no other thread draws.
bool CaptureWindowImage(WindowImage& image);

// The same picture, read through `readback` into the buffer `bufferFor(width, height)` hands out for
// it (width * height * 4 bytes); `bufferFor` runs only once the pixels can be converted. False as
// above, and when `bufferFor` returns null. Same threading rules.
bool ReadWindowImage(
    StagingReadBack& readback,
    const std::function<std::uint8_t*(std::uint32_t width, std::uint32_t height)>& bufferFor);

}  // namespace Brel::D3D11Graphics
