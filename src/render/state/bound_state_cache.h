#pragma once

// What the drawing context currently has bound, so that the many small draws of a frame that share a
// state issue no bind call for it. The module's cached binders keep it up to date
// (render/device/cached_binders.h).
//
// Entries hold the GPU objects that were bound (a texture entry holds the texture's view), so an
// object that dies while bound cannot be mistaken for a new one made at the same address. An entry
// that is not `known` matches nothing, so that a cache just reset binds whatever comes first.

#include "platform/gpu/device.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Brel {

namespace gpu = vemra::gpu;

inline constexpr std::uint32_t kCachedTextureSlots = 8;
inline constexpr std::uint32_t kCachedSamplerSlots = 8;

template <class Object>
struct CachedBinding {
  std::shared_ptr<Object> bound;
  bool known = false;

  bool Holds(const std::shared_ptr<Object>& object) const { return known && bound == object; }
  void Store(const std::shared_ptr<Object>& object) {
    bound = object;
    known = true;
  }
  void Forget() {
    bound.reset();
    known = false;
  }
};

struct BoundStateCache {
  CachedBinding<gpu::InputLayout> inputLayout;
  CachedBinding<gpu::VertexShader> vertexShader;
  CachedBinding<gpu::PixelShader> pixelShader;
  std::array<CachedBinding<gpu::ShaderResourceView>, kCachedTextureSlots> textures;
  std::array<CachedBinding<gpu::SamplerState>, kCachedSamplerSlots> samplers;
  int blendIndex = -1;  // -1: none known
};

}  // namespace Brel
