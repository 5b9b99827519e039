#pragma once

// Brel::D3D11Graphics: the engine's one GPU module. Not an object: process-wide state (Module, reached
// through State()) and free functions, created once at start-up and then used from the game thread.
//
// Calling order: Create, then (only when it succeeded) CreateResources; each frame BeginFrame, Clear,
// drawing, Present; at shutdown ReleaseResources, then Release. Other subsystems read the state
// tables, the bound-state cache, the shared buffers and the built-in shader tables directly.
//
// Sections: InitParams, Module (the state), set-up and shutdown, frame, hooks, module accessors.

#include "platform/gpu/device.h"
#include "render/device/builtin_shaders.h"
#include "render/device/cached_binders.h"
#include "render/device/gpu_textures.h"
#include "render/device/resource_factories.h"
#include "render/device/shared_buffers.h"
#include "render/state/bound_state_cache.h"
#include "render/state/render_state_tables.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vemra::platform {
class Window;
}

namespace Brel::D3D11Graphics {

struct InitParams {
  std::uint32_t width = 0;  // back-buffer size; width 0 or height 0: the window's client size
  std::uint32_t height = 0;
  std::uint32_t vertexBufferBytes = 4194304;  // shared dynamic vertex buffer
  std::uint32_t indexBufferBytes = 262144;    // shared dynamic index buffer
  std::uint32_t constantBufferBytes = 65536;  // each of the 16 shared constant buffers
  std::uint8_t vsync = 0;                     // initial vertical-sync flag
  vemra::platform::Window* window = nullptr;  // output window of the swap chain
  std::uint8_t stretch = 1;                   // scale the back buffer to the window, else centre it
  // Drawing calls are recorded and replayed on a render thread of the module's own, so that the
  // driver's work does not run on the drawing thread; 0 calls the driver on the drawing thread.
  std::uint8_t renderThread = 1;
};

struct Module {
  // Device, immediate context (every drawing call goes through it) and swap chain.
  gpu::DeviceSet devices;
  gpu::SwapChainDesc swapChainDesc;  // as created; `windowed` follows the host's window-mode changes
  // Screen size as given at creation, never changed afterwards (cameras read it).
  std::uint32_t screenWidth = 0;
  std::uint32_t screenHeight = 0;
  bool vsync = false;             // Present waits for the vertical blank when set
  bool supportsB5G5R5A1 = false;  // 16-bit textures can be made
  std::shared_ptr<D3D11RenderTarget> backBuffer;
  std::shared_ptr<D3D11DepthStencil> depthStencil;  // back-buffer size, shared by every render target
  D3D11RenderTarget* currentRenderTarget = nullptr;

  RenderStateTables states;
  BoundStateCache cache;
  // Depth-stencil selection: bit 0 depth test, bit 1 depth write, bit 2 stencil active; stencilSet
  // 0 write, 1 equal, 2 not equal (depth-stencil table sets 1-3). The stencil layer code writes both.
  std::uint32_t depthFlags = 0;
  std::uint32_t stencilSet = 0;
  // The value the next unpartnered stencil mask stamps is the one after this (1 to 250, then 1 again).
  std::uint8_t stencilStamp = 1;
  // 0: texture times colour; 1: the colour's rgb over the texture's alpha. Primitives take their
  // pixel shader as shaders.Pixel(kind, pixelShaderVariant).
  std::uint32_t pixelShaderVariant = 0;
  SharedBuffers buffers;
  BuiltinShaders shaders;
};

extern Module g_module;
inline Module& State() { return g_module; }

// Set-up and shutdown.
// Opens the GL backend on params.window. False (no message) when the device cannot be made.
bool Create(const InitParams& params);
// The same over a device set made by the caller (a recording set in tests, a GL set on a test window).
bool Create(const InitParams& params, gpu::DeviceSet devices);
// Back buffer and depth-stencil, shared buffers, state tables, built-in shaders and layouts.
void CreateResources(const InitParams& params);
void ReleaseResources();
void Release();
// (Re)makes the back-buffer render target and the depth-stencil from the swap chain, binds them and
// sets the viewport. Failures print a line to standard output and leave the holder empty.
void CreateBackBuffer();
// A D24S8 depth-stencil of that size; empty on failure, with `failure` (when given) set to the line the
// back buffer's creation prints.
std::shared_ptr<D3D11DepthStencil> CreateDepthStencil(std::uint32_t width, std::uint32_t height,
                                                      const char** failure = nullptr);

// Frame.
// Forgets the bound-state cache and the current render target, binds the back buffer and rewinds the
// shared vertex buffer. Always true.
bool BeginFrame();
// Clears the back buffer (whatever target is current) to `color` (red in bits 0-7, green 8-15, blue
// 16-23, alpha 24-31), its depth to 1 and its stencil to 0.
void Clear(std::uint32_t color);
// Makes `target` current: viewport of its size and its view bound with its own depth-stencil when it
// has one, else the back buffer's.
// Null only forgets the current target.
void SetRenderTarget(D3D11RenderTarget* target);
// A solid rectangle in pixels of the current render target (the Solid vertex shader, the Color pixel
// shader, the Position layout); blend, textures, depth and rasterizer states stay as bound. Nothing is
// drawn while no target is current.
void DrawRect(const std::array<float, 4>& color, float x0, float y0, float x1, float y1);
// Shows the back buffer with sync interval 1 when the vertical-sync flag is set, else 0.
bool Present();

// Hooks: work that code built on the module does at its present and release (the crash frame copy),
// registered by that code so that the module need not know it. One of each; null removes it. Set on
// the drawing thread, or before it starts. They outlive Create and Release.
using ModuleHook = void (*)();
// Runs first in Present, with the frame about to be shown.
void SetPresentHook(ModuleHook hook);
// Runs first in Release, to free what its owner keeps on the module's device.
void SetReleaseHook(ModuleHook hook);

// Module accessors.
inline gpu::Device& GetDevice() { return *g_module.devices.device; }
inline gpu::Context& GetContext() { return *g_module.devices.context; }
inline gpu::SwapChain& GetSwapChain() { return *g_module.devices.swapChain; }
inline bool IsCreated() { return g_module.devices.device != nullptr; }

}  // namespace Brel::D3D11Graphics
