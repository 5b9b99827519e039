#pragma once

// Textures, render targets and the depth-stencil as the rest of the engine holds them: owning wrappers
// around the GPU layer's objects, always held by std::shared_ptr.

#include "platform/gpu/device.h"

#include <cstdint>
#include <memory>

namespace Brel {

namespace gpu = vemra::gpu;

class Image;
class PackageReader;
struct Palette;

// A texture with its shader-resource view. `width`/`height` are the texel size; `imageWidth`/
// `imageHeight` the size of the picture it holds (smaller when a loader padded the picture).
class D3D11Texture {
 public:
  virtual ~D3D11Texture() = default;

  // Through the process-wide texture cache (key: the path's file-name hash). Empty on failure; a missing
  // file also prints a line to standard output.
  static std::shared_ptr<D3D11Texture> Create(const char* path, Palette* palette = nullptr);
  // The same cache protocol under the caller's key, over a reader the caller opened.
  static std::shared_ptr<D3D11Texture> CreateFromReader(std::uint32_t key, PackageReader& reader);
  // DDS first, then the engine bitmap, BMP and PNG. `cacheable` is false for palette-indexed pictures.
  static std::shared_ptr<D3D11Texture> LoadFromReader(PackageReader& reader, Palette* palette,
                                                      bool& cacheable);
  // Depth 8 needs a palette (B5G5R5A1 from a 16-bit palette when the device has it, else B8G8R8A8 with the
  // palette's depth set to 32); 16 needs B5G5R5A1; 24 and 32 give B8G8R8A8.
  static std::shared_ptr<D3D11Texture> CreateFromImage(const Image& image, Palette* palette);

  std::shared_ptr<gpu::Texture2D> texture;
  std::shared_ptr<gpu::ShaderResourceView> view;  // null for the back buffer
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t imageWidth = 0;
  std::uint16_t imageHeight = 0;
};

class D3D11DepthStencil;

// Shares ownership with itself so that code that found it current can hold it weakly.
class D3D11RenderTarget : public D3D11Texture, public std::enable_shared_from_this<D3D11RenderTarget> {
 public:
  // Writes the target as an 8-bit RGB PNG (alpha dropped). False for formats other than R8G8B8A8 and
  // B8G8R8A8, when the pixels cannot be read back, or when the file cannot be written.
  bool SaveToPNG(const char* path) const;

  std::shared_ptr<gpu::RenderTargetView> rtv;
  // Its own depth-stencil when it is larger than the back buffer's (GL draws only where every
  // attachment reaches); null means the back buffer's.
  std::shared_ptr<D3D11DepthStencil> depthStencil;
};

class D3D11DepthStencil : public D3D11Texture {
 public:
  std::shared_ptr<gpu::DepthStencilView> dsv;
};

}  // namespace Brel
