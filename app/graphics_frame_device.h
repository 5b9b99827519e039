#pragma once
// The frame loop's view of the graphics module (Brel::D3D11Graphics), and the game thread's hold on the
// drawing context.
#include "host/frame/frame_services.h"

namespace App {

class GraphicsFrameDevice final : public FrameDevice {
 public:
  void BeginFrame() override;
  void Clear(std::uint32_t color) override;
  void DrawBar(const BarRect& bar) override;
  bool Present() override;
  bool SaveBackBufferPNG(const std::string& path) override;
  bool DescribedWindowed() const override;
  void SwitchFullScreen(bool fullScreen) override;
  bool IsFullScreen() const override;
  void SetVsync(bool on) override;
};

// The drawing context is current on one thread at a time: start-up hands it from the main thread to the
// game thread and takes it back once that thread has ended. Each does nothing without a device.
void TakeDrawingContext();
void GiveUpDrawingContext();

}  // namespace App
