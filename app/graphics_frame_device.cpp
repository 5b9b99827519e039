#include "graphics_frame_device.h"

#include "render/device/cached_binders.h"
#include "render/device/d3d11_graphics.h"

namespace App {

namespace Graphics = Brel::D3D11Graphics;

void GraphicsFrameDevice::BeginFrame() { Graphics::BeginFrame(); }

void GraphicsFrameDevice::Clear(std::uint32_t color) { Graphics::Clear(color); }

void GraphicsFrameDevice::DrawBar(const BarRect& bar) {
  Graphics::SetBlendState(Brel::kBlendAlpha);
  Graphics::DrawRect({0.0f, 0.0f, 0.0f, 0.0f}, bar.x0, bar.y0, bar.x1, bar.y1);
}

bool GraphicsFrameDevice::Present() { return Graphics::Present(); }

bool GraphicsFrameDevice::SaveBackBufferPNG(const std::string& path) {
  const auto& backBuffer = Graphics::State().backBuffer;
  return backBuffer && backBuffer->SaveToPNG(path.c_str());
}

bool GraphicsFrameDevice::DescribedWindowed() const { return Graphics::State().swapChainDesc.windowed; }

void GraphicsFrameDevice::SwitchFullScreen(bool fullScreen) {
  Graphics::State().swapChainDesc.windowed = !fullScreen;
  Graphics::GetSwapChain().SetFullscreenState(fullScreen);
}

bool GraphicsFrameDevice::IsFullScreen() const { return Graphics::GetSwapChain().GetFullscreenState(); }

void GraphicsFrameDevice::SetVsync(bool on) { Graphics::State().vsync = on; }

void TakeDrawingContext() {
  if (Graphics::IsCreated()) Graphics::GetDevice().MakeCurrentOnThisThread();
}

void GiveUpDrawingContext() {
  if (Graphics::IsCreated()) Graphics::GetDevice().ReleaseFromThisThread();
}

}  // namespace App
