#include "render/crash_frame_copy.h"

#include <cstring>

#include "host/crash_window_image.h"
#include "render/crash_frame_slots.h"
#include "render/d3d11_graphics.h"
#include "render/texture_readback.h"

namespace Brel::D3D11Graphics {

namespace {

// Drawing-thread state; the handler reaches only `slots`, through TakeFrame.
struct FrameCopy {
  std::uint32_t everyFrames = 0;
  std::uint32_t framesSinceCopy = 0;
  ReadBackPixels pixels;  // kept so that its buffer is reused
  CrashFrameSlots slots;
};

FrameCopy& Copy() {
  static FrameCopy copy;
  return copy;
}

bool TakeFrame(CrashWindowImageView& view) { return Copy().slots.Take(view); }

// The back buffer's rows (B8G8R8A8 or R8G8B8A8, padded to `rowPitch`) as the window image lays them
// out. The read-back and its buffer are kept from copy to copy: a fresh 4 MB buffer each time costs
// more in page faults than the conversion itself.
bool ConvertRows(const ReadBackPixels& pixels, std::uint8_t* out) {
  const bool rgba = pixels.format == gpu::Format::R8G8B8A8_UNorm;
  if (!rgba && pixels.format != gpu::Format::B8G8R8A8_UNorm) return false;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* in = pixels.bytes.data() + std::size_t(y) * pixels.rowPitch;
    if (!rgba) {
      std::memcpy(out, in, std::size_t(pixels.width) * 4);
      out += std::size_t(pixels.width) * 4;
      continue;
    }
    for (std::uint32_t x = 0; x < pixels.width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return true;
}

void CopyBackBuffer(FrameCopy& copy) {
  const Module& m = State();
  if (!m.backBuffer || !ReadBackTexture(m.backBuffer->texture.get(), copy.pixels)) return;
  std::uint8_t* out = copy.slots.BeginFrame(copy.pixels.width, copy.pixels.height);
  if (out != nullptr && ConvertRows(copy.pixels, out)) copy.slots.PublishFrame();
}

}  // namespace

void CopyFramesForCrashRecord(std::uint32_t everyFrames) {
  FrameCopy& copy = Copy();
  copy.everyFrames = everyFrames;
  copy.framesSinceCopy = everyFrames;  // the next present is copied
  SetCrashWindowImageSource(everyFrames == 0 ? nullptr : &TakeFrame);
}

void NoteFrameForCrashRecord() {
  FrameCopy& copy = Copy();
  if (copy.everyFrames == 0) return;
  if (++copy.framesSinceCopy < copy.everyFrames) return;
  copy.framesSinceCopy = 0;
  CopyBackBuffer(copy);
}

}  // namespace Brel::D3D11Graphics
