#pragma once

// How the crash handler obtains the picture of the game window.
//
// The handler runs inside a fatal signal, on whatever thread crashed, possibly while the GPU driver
// or the allocator holds a lock: it cannot read the back buffer back (that needs the GL context
// current on the calling thread and takes driver locks). So the render layer may register a source
// that hands over a frame it already holds in memory. The source is called from the signal handler
// and must be async-signal-safe: no locks, no allocation, no GPU calls; it only describes pixels that
// stay valid while the process dies. Without a source (or when it has no frame) the record says
// "image=none" and no image file is written.

#include <cstdint>

namespace Brel {

// Pixels as render/capture/window_image.h lays them out: `height` rows of `width` 32-bit pixels, top row
// first, packed, each pixel the bytes B, G, R, A.
struct CrashWindowImageView {
  const std::uint8_t* bgra = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Fills `view` and returns true when a frame is available. Must be async-signal-safe (see above).
using CrashWindowImageSource = bool (*)(CrashWindowImageView& view);

// Registers the source (null removes it). May be called at any time from any thread.
void SetCrashWindowImageSource(CrashWindowImageSource source);
CrashWindowImageSource GetCrashWindowImageSource();

}  // namespace Brel
