#include "platform/gpu/validation.h"

namespace vemra::gpu {

namespace {

bool is_vertex_format(Format f) {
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

bool is_texture_format(Format f) {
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

std::string usage_rules(Usage usage, uint32_t bind_flags, uint32_t cpu_access, bool has_data) {
  switch (usage) {
    case Usage::Immutable:
      if (!has_data) return "an immutable resource needs initial data";
      if (cpu_access != CpuAccessNone) return "an immutable resource allows no CPU access";
      break;
    case Usage::Dynamic:
      if (cpu_access != CpuAccessWrite) return "a dynamic resource needs CPU write access (only)";
      break;
    case Usage::Staging:
      if (bind_flags != BindNone) return "a staging resource cannot be bound";
      if (cpu_access == CpuAccessNone) return "a staging resource needs CPU access";
      break;
    case Usage::Default:
      if (cpu_access != CpuAccessNone) return "a default-usage resource allows no CPU access";
      break;
  }
  if (usage != Usage::Staging && bind_flags == BindNone) return "no bind flags";
  return {};
}

}  // namespace

uint32_t FullMipCount(uint32_t width, uint32_t height) {
  uint32_t count = 1;
  for (uint32_t s = width > height ? width : height; s > 1; s >>= 1) ++count;
  return count;
}

std::string ValidateBuffer(const BufferDesc& desc, const void* initial_data) {
  if (desc.byte_width == 0) return "buffer of 0 bytes";
  const uint32_t kinds = desc.bind_flags & (BindVertexBuffer | BindIndexBuffer | BindConstantBuffer);
  if (desc.bind_flags != kinds) return "a buffer can be bound only as vertex, index or constant buffer";
  if ((desc.bind_flags & BindConstantBuffer) && desc.bind_flags != BindConstantBuffer)
    return "a constant buffer cannot have other bindings";
  if ((desc.bind_flags & BindConstantBuffer) && desc.byte_width % 16 != 0)
    return "constant buffer size must be a multiple of 16";
  return usage_rules(desc.usage, desc.bind_flags, desc.cpu_access, initial_data != nullptr);
}

std::string ValidateTexture(Texture2DDesc& desc, const SubresourceData* initial_mips) {
  if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
    return "texture size out of range";
  if (!is_texture_format(desc.format)) return "format cannot be a texture";
  const uint32_t full = FullMipCount(desc.width, desc.height);
  if (desc.mip_levels == 0) desc.mip_levels = full;
  if (desc.mip_levels > full) return "more mip levels than the size allows";
  const uint32_t allowed = BindShaderResource | BindRenderTarget | BindDepthStencil;
  if ((desc.bind_flags & ~allowed) != 0) return "a texture can be bound only as resource or target";
  const bool depth = desc.format == Format::D24_UNorm_S8_UInt;
  if (depth != ((desc.bind_flags & BindDepthStencil) != 0) && desc.usage != Usage::Staging)
    return "depth-stencil binding needs a depth format and the other way round";
  if (depth && (desc.bind_flags & BindShaderResource)) return "depth textures cannot be shader resources";
  if ((desc.bind_flags & BindRenderTarget) &&
      (IsBlockCompressed(desc.format) || desc.format == Format::B5G5R5A1_UNorm))
    return "format cannot be a render target";
  if (desc.usage == Usage::Staging && (IsBlockCompressed(desc.format) || depth))
    return "format cannot be staged";
  if (desc.usage == Usage::Dynamic && (desc.bind_flags != BindShaderResource || desc.mip_levels != 1))
    return "a dynamic texture is a single-mip shader resource";
  if (initial_mips)
    for (uint32_t m = 0; m < desc.mip_levels; ++m)
      if (initial_mips[m].data == nullptr) return "initial data lacks a mip level";
  return usage_rules(desc.usage, desc.bind_flags, desc.cpu_access, initial_mips != nullptr);
}

std::string ValidateShaderResourceView(const Texture2DDesc& texture, ShaderResourceViewDesc& view) {
  if (!(texture.bind_flags & BindShaderResource)) return "texture not created as a shader resource";
  if (view.most_detailed_mip >= texture.mip_levels) return "view starts past the last mip";
  const uint32_t available = texture.mip_levels - view.most_detailed_mip;
  if (view.mip_levels == ~0u) view.mip_levels = available;
  if (view.mip_levels == 0 || view.mip_levels > available) return "view mip range outside the texture";
  return {};
}

std::string ValidateRenderTargetView(const Texture2DDesc& texture) {
  return (texture.bind_flags & BindRenderTarget) ? std::string() : "texture not created as a render target";
}

std::string ValidateDepthStencilView(const Texture2DDesc& texture) {
  return (texture.bind_flags & BindDepthStencil) ? std::string() : "texture not created as a depth-stencil";
}

std::string ValidateShaderSlots(const std::vector<ShaderSlot>& slots, uint32_t limit, const char* what) {
  for (const auto& s : slots) {
    if (s.slot >= limit) return std::string(what) + " slot out of range: " + s.name;
    if (s.name.empty()) return std::string(what) + " without a name";
  }
  return {};
}

std::string MatchInputLayout(const std::vector<InputElement>& elements,
                             const std::vector<ShaderInput>& signature,
                             std::vector<size_t>* element_of_input) {
  for (const auto& e : elements) {
    if (!is_vertex_format(e.format)) return "element " + e.semantic + " has no vertex format";
    if (e.input_slot >= kMaxVertexBuffers)
      return "element " + e.semantic + " uses an input slot out of range";
  }
  std::vector<size_t> found;
  for (const auto& input : signature) {
    size_t match = elements.size();
    for (size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].semantic == input.semantic && elements[i].semantic_index == input.semantic_index) {
        if (match != elements.size()) return "two elements feed " + input.semantic;
        match = i;
      }
    }
    if (match == elements.size())
      return "no element feeds shader input " + input.semantic + std::to_string(input.semantic_index);
    found.push_back(match);
  }
  if (element_of_input) *element_of_input = std::move(found);
  return {};
}

std::string ValidateMap(Usage usage, uint32_t cpu_access, MapType type) {
  if (type == MapType::Read) {
    if (usage != Usage::Staging || !(cpu_access & CpuAccessRead))
      return "only staging resources map for reading";
  } else if (usage == Usage::Dynamic) {
    if (!(cpu_access & CpuAccessWrite)) return "no CPU write access";
  } else if (usage == Usage::Staging) {
    return "staging resources map for reading only here";
  } else {
    return "only dynamic resources map for writing";
  }
  return {};
}

}  // namespace vemra::gpu
