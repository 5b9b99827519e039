#include "platform/gpu/validation.h"

namespace vemra::gpu {

namespace {

bool IsVertexFormat(Format f) {
  switch (f) {
    case Format::R32_Float:
    case Format::R32G32_Float:
    case Format::R32G32B32_Float:
    case Format::R32G32B32A32_Float:
    case Format::R8G8B8A8_UNorm:
    case Format::B8G8R8A8_UNorm:
    case Format::R8G8B8A8_UInt: return true;
    default: return false;
  }
}

bool IsTextureFormat(Format f) {
  switch (f) {
    case Format::R8G8B8A8_UNorm:
    case Format::B8G8R8A8_UNorm:
    case Format::B5G5R5A1_UNorm:
    case Format::R16G16B16A16_Float:
    case Format::R32_Float:
    case Format::R32G32B32A32_Float:
    case Format::BC1_UNorm:
    case Format::BC2_UNorm:
    case Format::BC3_UNorm:
    case Format::D24_UNorm_S8_UInt: return true;
    default: return false;
  }
}

std::string UsageRules(Usage usage, uint32_t bindFlags, uint32_t cpuAccess, bool hasData) {
  switch (usage) {
    case Usage::Immutable:
      if (!hasData) return "an immutable resource needs initial data";
      if (cpuAccess != CpuAccessNone) return "an immutable resource allows no CPU access";
      break;
    case Usage::Dynamic:
      if (cpuAccess != CpuAccessWrite) return "a dynamic resource needs CPU write access (only)";
      break;
    case Usage::Staging:
      if (bindFlags != BindNone) return "a staging resource cannot be bound";
      if (cpuAccess == CpuAccessNone) return "a staging resource needs CPU access";
      break;
    case Usage::Default:
      if (cpuAccess != CpuAccessNone) return "a default-usage resource allows no CPU access";
      break;
  }
  if (usage != Usage::Staging && bindFlags == BindNone) return "no bind flags";
  return {};
}

}  // namespace

uint32_t FullMipCount(uint32_t width, uint32_t height) {
  uint32_t count = 1;
  for (uint32_t s = width > height ? width : height; s > 1; s >>= 1) ++count;
  return count;
}

std::string ValidateBuffer(const BufferDesc& desc, const void* initialData) {
  if (desc.byteWidth == 0) return "buffer of 0 bytes";
  const uint32_t kinds = desc.bindFlags & (BindVertexBuffer | BindIndexBuffer | BindConstantBuffer);
  if (desc.bindFlags != kinds) return "a buffer can be bound only as vertex, index or constant buffer";
  if ((desc.bindFlags & BindConstantBuffer) && desc.bindFlags != BindConstantBuffer)
    return "a constant buffer cannot have other bindings";
  if ((desc.bindFlags & BindConstantBuffer) && desc.byteWidth % 16 != 0)
    return "constant buffer size must be a multiple of 16";
  return UsageRules(desc.usage, desc.bindFlags, desc.cpuAccess, initialData != nullptr);
}

std::string ValidateTexture(Texture2DDesc& desc, const SubresourceData* initialMips) {
  if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
    return "texture size out of range";
  if (!IsTextureFormat(desc.format)) return "format cannot be a texture";
  const uint32_t full = FullMipCount(desc.width, desc.height);
  if (desc.mipLevels == 0) desc.mipLevels = full;
  if (desc.mipLevels > full) return "more mip levels than the size allows";
  const uint32_t allowed = BindShaderResource | BindRenderTarget | BindDepthStencil;
  if ((desc.bindFlags & ~allowed) != 0) return "a texture can be bound only as resource or target";
  const bool depth = desc.format == Format::D24_UNorm_S8_UInt;
  if (depth != ((desc.bindFlags & BindDepthStencil) != 0) && desc.usage != Usage::Staging)
    return "depth-stencil binding needs a depth format and the other way round";
  if (depth && (desc.bindFlags & BindShaderResource)) return "depth textures cannot be shader resources";
  if ((desc.bindFlags & BindRenderTarget) &&
      (IsBlockCompressed(desc.format) || desc.format == Format::B5G5R5A1_UNorm))
    return "format cannot be a render target";
  if (desc.usage == Usage::Staging && (IsBlockCompressed(desc.format) || depth))
    return "format cannot be staged";
  if (desc.usage == Usage::Dynamic && (desc.bindFlags != BindShaderResource || desc.mipLevels != 1))
    return "a dynamic texture is a single-mip shader resource";
  if (initialMips)
    for (uint32_t m = 0; m < desc.mipLevels; ++m)
      if (initialMips[m].data == nullptr) return "initial data lacks a mip level";
  return UsageRules(desc.usage, desc.bindFlags, desc.cpuAccess, initialMips != nullptr);
}

std::string ValidateShaderResourceView(const Texture2DDesc& texture, ShaderResourceViewDesc& view) {
  if (!(texture.bindFlags & BindShaderResource)) return "texture not created as a shader resource";
  if (view.mostDetailedMip >= texture.mipLevels) return "view starts past the last mip";
  const uint32_t available = texture.mipLevels - view.mostDetailedMip;
  if (view.mipLevels == ~0u) view.mipLevels = available;
  if (view.mipLevels == 0 || view.mipLevels > available) return "view mip range outside the texture";
  return {};
}

std::string ValidateRenderTargetView(const Texture2DDesc& texture) {
  return (texture.bindFlags & BindRenderTarget) ? std::string() : "texture not created as a render target";
}

std::string ValidateDepthStencilView(const Texture2DDesc& texture) {
  return (texture.bindFlags & BindDepthStencil) ? std::string() : "texture not created as a depth-stencil";
}

std::string ValidateShaderSlots(const std::vector<ShaderSlot>& slots, uint32_t limit, const char* what) {
  for (const auto& s : slots) {
    if (s.slot >= limit) return std::string(what) + " slot out of range: " + s.name;
    if (s.name.empty()) return std::string(what) + " without a name";
  }
  return {};
}

std::string MatchInputLayout(const std::vector<InputElement>& elements,
                             const std::vector<ShaderInput>& signature, std::vector<size_t>* elementOfInput) {
  for (const auto& e : elements) {
    if (!IsVertexFormat(e.format)) return "element " + e.semantic + " has no vertex format";
    if (e.inputSlot >= kMaxVertexBuffers) return "element " + e.semantic + " uses an input slot out of range";
  }
  std::vector<size_t> found;
  for (const auto& input : signature) {
    size_t match = elements.size();
    for (size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].semantic == input.semantic && elements[i].semanticIndex == input.semanticIndex) {
        if (match != elements.size()) return "two elements feed " + input.semantic;
        match = i;
      }
    }
    if (match == elements.size())
      return "no element feeds shader input " + input.semantic + std::to_string(input.semanticIndex);
    found.push_back(match);
  }
  if (elementOfInput) *elementOfInput = std::move(found);
  return {};
}

std::string ValidateMap(Usage usage, uint32_t cpuAccess, MapType type) {
  if (type == MapType::Read) {
    if (usage != Usage::Staging || !(cpuAccess & CpuAccessRead))
      return "only staging resources map for reading";
  } else if (usage == Usage::Dynamic) {
    if (!(cpuAccess & CpuAccessWrite)) return "no CPU write access";
  } else if (usage == Usage::Staging) {
    return "staging resources map for reading only here";
  } else {
    return "only dynamic resources map for writing";
  }
  return {};
}

std::string ValidateCopy(const Texture2D& destination, const Texture2D& source) {
  const Texture2DDesc& d = destination.Desc();
  const Texture2DDesc& s = source.Desc();
  if (&destination == &source) return "a texture cannot be copied onto itself";
  if (d.width != s.width || d.height != s.height || d.format != s.format)
    return "copies need textures of one size and format";
  if (d.usage == Usage::Immutable) return "an immutable texture cannot be copied into";
  return {};
}

}  // namespace vemra::gpu
