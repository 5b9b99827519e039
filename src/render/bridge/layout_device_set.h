#pragma once

// What the layout library's graphics driver receives from the engine: the GPU objects of the graphics
// module in one set, and the seam where the driver takes it.
//
// Each holder is a shared owner of its object, and copies of the set share them, so whoever keeps a
// copy keeps the objects alive. GL objects must not outlive the GL context's window, so the held set is
// released at shutdown before the graphics module goes (ReleaseHeldDeviceSet), never left to static
// destruction.

#include <cstdint>
#include <memory>

#include "platform/gpu/device.h"

namespace Qel {

namespace gpu = vemra::gpu;

// Shared ownership of a GPU object: every copy keeps it alive; the last one to go releases it.
template <class T>
using com_ptr = std::shared_ptr<T>;

struct DX11DeviceSet {
  com_ptr<gpu::Device> device;
  com_ptr<gpu::Context> context;
  com_ptr<gpu::SwapChain> swapChain;
  com_ptr<gpu::DepthStencilView> depthStencilView;  // the back buffer's depth-stencil
  com_ptr<gpu::Texture2D> backBufferTexture;
  com_ptr<gpu::RenderTargetView> renderTargetView;  // the back buffer's view
  void* instance = nullptr;                         // no module instance on Linux: null
  void* window = nullptr;                           // the main window (SDL_Window*)
  std::uint32_t driverType = 1;
  std::uint32_t featureLevel = 0xA100;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
};

// Stands where the layout library's graphics driver will take the set (it creates its objects from the
// device and keeps the holders): until that driver exists the seam only keeps one copy. A later call
// replaces the copy.
void HandOverDeviceSet(DX11DeviceSet set);
// The copy the seam keeps; null when none.
const DX11DeviceSet* HeldDeviceSet();
// Drops the kept copy.
void ReleaseHeldDeviceSet();

}  // namespace Qel

namespace Brel {

// The graphics module's objects (Brel::D3D11Graphics, which must have been created with its resources)
// as a set for the layout library; `window` is the main window's native handle. Width and height are
// the module's screen size.
Qel::DX11DeviceSet MakeLayoutDeviceSet(void* window);

}  // namespace Brel
