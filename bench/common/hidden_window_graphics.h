#pragma once

// The GL benchmarks' device: the graphics module on a hidden window (headless runs use SDL's offscreen
// driver), with its shared resources made.

#include "platform/window/window.h"
#include "render/device/d3d11_graphics.h"

#include <memory>

// The window the module draws to, or null when the window or the device cannot be had. Release the
// module (Brel::D3D11Graphics::Release) before the window goes.
inline std::unique_ptr<vemra::platform::Window> CreateHiddenWindowGraphics(int width, int height) {
  namespace Gfx = Brel::D3D11Graphics;
  auto window = vemra::platform::Window::Create({.width = width, .height = height, .visible = false});
  if (!window) return nullptr;
  Gfx::InitParams params{.width = static_cast<std::uint32_t>(width),
                         .height = static_cast<std::uint32_t>(height),
                         .window = window.get()};
  if (!Gfx::Create(params)) return nullptr;
  Gfx::CreateResources(params);
  return window;
}
