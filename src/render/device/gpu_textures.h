#pragma once

// Textures, render targets and the depth-stencil as the rest of the engine holds them: owning wrappers
// around the GPU layer's objects, always held by std::shared_ptr.

#include "platform/gpu/device.h"

#include <cstdint>
#include <memory>

namespace Brel {

namespace gpu = vemra::gpu;

// A texture with its shader-resource view. `width`/`height` are the texel size; `imageWidth`/
// `imageHeight` the size of the picture it holds (smaller when a loader padded the picture).
class D3D11Texture {
 public:
  virtual ~D3D11Texture() = default;

  std::shared_ptr<gpu::Texture2D> texture;
  std::shared_ptr<gpu::ShaderResourceView> view;  // null for the back buffer
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t imageWidth = 0;
  std::uint16_t imageHeight = 0;
};

class D3D11RenderTarget : public D3D11Texture {
 public:
  // Writes the target as an 8-bit RGB PNG (alpha dropped). False for formats other than R8G8B8A8 and
  // B8G8R8A8, when the pixels cannot be read back, or when the file cannot be written.
  bool SaveToPNG(const char* path) const;

  std::shared_ptr<gpu::RenderTargetView> rtv;
};

class D3D11DepthStencil : public D3D11Texture {
 public:
  std::shared_ptr<gpu::DepthStencilView> dsv;
};

}  // namespace Brel
