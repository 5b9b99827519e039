#pragma once
// The render step's device in a run without a GPU: nothing is drawn or shown, yet each pass counts as a
// frame, so the frame loop keeps the pacing of a 60 Hz display (it shortens its period only while no
// second reaches 60 frames) and GetFPS reads as it would there.
#include "host/frame/frame_services.h"

namespace App {

class SilentFrameDevice final : public FrameDevice {
 public:
  void BeginFrame() override {}
  void Clear(std::uint32_t) override {}
  void DrawBar(const BarRect&) override {}
  // Shown nowhere, as an occluded window: with vertical sync switched on by a script the loop then
  // waits a display period, where a present that returned at once would let it spin.
  bool Present() override { return false; }
  bool SaveBackBufferPNG(const std::string&) override { return false; }
  bool DescribedWindowed() const override { return true; }
  void SwitchFullScreen(bool) override {}
  bool IsFullScreen() const override { return false; }
  void SetVsync(bool) override {}
};

}  // namespace App
