#pragma once

// Effect textures as the engine holds them: a render-module texture (empty until the host loads one)
// with the sampler-table entry it is drawn with, and the empty rasterizer-state holder.

#include "render/device/d3d11_graphics.h"

#include <cstdint>
#include <memory>

namespace Halvex {

// Carries no texture data here; kept so that textures are made as the engine makes them.
class CFileTextureData {
 public:
  std::uint32_t words[2] = {};
  std::unique_ptr<std::uint8_t[]> owned;
};

class CFileTexture {
 public:
  std::shared_ptr<Brel::D3D11Texture> texture;
  std::uint32_t samplerIndex = 0;  // entry of the sampler table: 0 wrap-point, 1 wrap-linear
  std::shared_ptr<CFileTextureData> data;
};

class CRasterizerState {};

std::shared_ptr<CFileTextureData> CreateFileTextureData();
// No texture yet; sampler index 1 when `flag` is non-zero, else 0.
std::shared_ptr<CFileTexture> CreateFileTexture(std::shared_ptr<CFileTextureData> data, std::uint32_t flag);
std::shared_ptr<CRasterizerState> CreateRasterizerState();

}  // namespace Halvex
