#include "graphics_frame_device.h"

#include "render/device/cached_binders.h"
#include "render/device/d3d11_graphics.h"

namespace App {

namespace Gfx = Brel::D3D11Graphics;

void GraphicsFrameDevice::BeginFrame() { Gfx::BeginFrame(); }

void GraphicsFrameDevice::Clear(std::uint32_t color) { Gfx::Clear(color); }

void GraphicsFrameDevice::DrawBar(const BarRect& bar) {
  Gfx::SetBlendState(Brel::kBlendAlpha);
  Gfx::DrawRect({0.0f, 0.0f, 0.0f, 0.0f}, bar.x0, bar.y0, bar.x1, bar.y1);
}

bool GraphicsFrameDevice::Present() { return Gfx::Present(); }

bool GraphicsFrameDevice::SaveBackBufferPNG(const std::string& path) {
  const auto& backBuffer = Gfx::State().backBuffer;
  return backBuffer && backBuffer->SaveToPNG(path.c_str());
}

bool GraphicsFrameDevice::DescribedWindowed() const { return Gfx::State().swapChainDesc.windowed; }

void GraphicsFrameDevice::SwitchFullScreen(bool fullScreen) {
  Gfx::State().swapChainDesc.windowed = !fullScreen;
  Gfx::GetSwapChain().SetFullscreenState(fullScreen);
}

bool GraphicsFrameDevice::IsFullScreen() const { return Gfx::GetSwapChain().GetFullscreenState(); }

void GraphicsFrameDevice::SetVsync(bool on) { Gfx::State().vsync = on; }

void TakeDrawingContext() {
  if (Gfx::IsCreated()) Gfx::GetDevice().MakeCurrentOnThisThread();
}

void GiveUpDrawingContext() {
  if (Gfx::IsCreated()) Gfx::GetDevice().ReleaseFromThisThread();
}

}  // namespace App
