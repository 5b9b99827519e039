#include "render/bridge/layout_device_set.h"

#include <optional>
#include <utility>

#include "render/device/d3d11_graphics.h"

namespace Qel {

namespace {

// Used on the main thread only: at start-up and at shutdown.
std::optional<DX11DeviceSet> g_held;

}  // namespace

void HandOverDeviceSet(DX11DeviceSet set) { g_held = std::move(set); }

const DX11DeviceSet* HeldDeviceSet() { return g_held ? &*g_held : nullptr; }

void ReleaseHeldDeviceSet() { g_held.reset(); }

}  // namespace Qel

namespace Brel {

Qel::DX11DeviceSet MakeLayoutDeviceSet(void* window) {
  const D3D11Graphics::Module& m = D3D11Graphics::State();
  Qel::DX11DeviceSet set;
  set.device = m.devices.device;
  set.context = m.devices.context;
  set.swapChain = m.devices.swapChain;
  if (m.depthStencil) set.depthStencilView = m.depthStencil->dsv;
  if (m.backBuffer) {
    set.backBufferTexture = m.backBuffer->texture;
    set.renderTargetView = m.backBuffer->rtv;
  }
  set.window = window;
  set.width = m.screenWidth;
  set.height = m.screenHeight;
  return set;
}

}  // namespace Brel
