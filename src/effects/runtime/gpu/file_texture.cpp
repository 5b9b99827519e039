#include "effects/runtime/gpu/file_texture.h"

namespace Halvex {

std::shared_ptr<CFileTextureData> CreateFileTextureData() { return std::make_shared<CFileTextureData>(); }

std::shared_ptr<CFileTexture> CreateFileTexture(std::shared_ptr<CFileTextureData> data, std::uint32_t flag) {
  auto texture = std::make_shared<CFileTexture>();
  texture->samplerIndex = flag != 0 ? 1 : 0;
  texture->data = std::move(data);
  return texture;
}

std::shared_ptr<CRasterizerState> CreateRasterizerState() { return std::make_shared<CRasterizerState>(); }

}  // namespace Halvex
