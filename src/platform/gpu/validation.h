#pragma once

// Checks both backends apply before they create or map anything, so that a bad call fails the same
// way whichever backend runs. Each returns an empty string when the call is valid, else the reason.

#include "platform/gpu/gpu_objects.h"

#include <string>
#include <vector>

namespace vemra::gpu {

std::string ValidateBuffer(const BufferDesc& desc, const void* initialData);
// Resolves desc.mipLevels 0 to the full chain.
std::string ValidateTexture(Texture2DDesc& desc, const SubresourceData* initialMips);
// Resolves the view's mip range against the texture.
std::string ValidateShaderResourceView(const Texture2DDesc& texture, ShaderResourceViewDesc& view);
std::string ValidateRenderTargetView(const Texture2DDesc& texture);
std::string ValidateDepthStencilView(const Texture2DDesc& texture);
std::string ValidateShaderSlots(const std::vector<ShaderSlot>& slots, uint32_t limit, const char* what);
// For each input of the signature, the index of the element that feeds it.
std::string MatchInputLayout(const std::vector<InputElement>& elements,
                             const std::vector<ShaderInput>& signature, std::vector<size_t>* elementOfInput);
std::string ValidateMap(Usage usage, uint32_t cpuAccess, MapType type);
// A whole-resource copy between two textures: same size and format, a destination that may change.
// Whether either is mapped is the backend's to check.
std::string ValidateCopy(const Texture2D& destination, const Texture2D& source);

// Full mip chain length of a width x height texture.
uint32_t FullMipCount(uint32_t width, uint32_t height);
// Size of one dimension at a mip level (never below 1).
inline uint32_t MipSize(uint32_t size, uint32_t mip) {
  const uint32_t s = size >> mip;
  return s == 0 ? 1 : s;
}

}  // namespace vemra::gpu
