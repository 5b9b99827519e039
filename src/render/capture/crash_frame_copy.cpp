#include "render/capture/crash_frame_copy.h"

#include "host/crash/crash_window_image.h"
#include "render/capture/crash_frame_slots.h"
#include "render/capture/texture_readback.h"
#include "render/capture/window_image.h"
#include "render/device/d3d11_graphics.h"

namespace Brel::D3D11Graphics {

namespace {

// Drawing-thread state; the handler reaches only `slots`, through TakeFrame.
struct FrameCopy {
  std::uint32_t everyFrames = 0;
  std::uint32_t framesSinceCopy = 0;
  StagingReadBack readback;  // kept: a staging texture per copy would be zero-filled each time
  CrashFrameSlots slots;
};

// Never destroyed: the handler may take a frame while the process exits, and the staging texture
// must not be freed (making its context current) after the window is gone.
FrameCopy& Copy() {
  static FrameCopy& copy = *new FrameCopy;
  return copy;
}

bool TakeFrame(CrashWindowImageView& view) { return Copy().slots.Take(view); }

void CopyBackBuffer(FrameCopy& copy) {
  const bool read = ReadWindowImage(copy.readback, [&copy](std::uint32_t width, std::uint32_t height) {
    return copy.slots.BeginFrame(width, height);
  });
  if (read) copy.slots.PublishFrame();
}

// Present's hook while copying, with the frame about to be shown, on the drawing thread.
void NoteFrame() {
  FrameCopy& copy = Copy();
  if (++copy.framesSinceCopy < copy.everyFrames) return;
  copy.framesSinceCopy = 0;
  CopyBackBuffer(copy);
}

// Release's hook while copying: the staging texture belongs to the device.
void DropStagingTexture() { Copy().readback.Release(); }

}  // namespace

void CopyFramesForCrashRecord(std::uint32_t everyFrames) {
  FrameCopy& copy = Copy();
  copy.everyFrames = everyFrames;
  copy.framesSinceCopy = everyFrames;  // the next present is copied
  if (everyFrames == 0) copy.readback.Release();
  SetCrashWindowImageSource(everyFrames == 0 ? nullptr : &TakeFrame);
  SetPresentHook(everyFrames == 0 ? nullptr : &NoteFrame);
  SetReleaseHook(everyFrames == 0 ? nullptr : &DropStagingTexture);
}

}  // namespace Brel::D3D11Graphics
