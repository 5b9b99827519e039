#include "render/texture_readback.h"

#include "render/d3d11_graphics.h"

#include <cstring>

namespace Brel {

bool ReadBackTexture(const gpu::Texture2D* texture, ReadBackPixels& pixels) {
  if (texture == nullptr || !D3D11Graphics::IsCreated()) return false;
  const gpu::Texture2DDesc& source = texture->Desc();
  const gpu::Texture2DDesc staging_desc{.width = source.width,
                                        .height = source.height,
                                        .mip_levels = 1,
                                        .format = source.format,
                                        .usage = gpu::Usage::Staging,
                                        .bind_flags = gpu::BindNone,
                                        .cpu_access = gpu::CpuAccessRead};
  auto staging = D3D11Graphics::GetDevice().CreateTexture2D(staging_desc, nullptr);
  if (!staging) return false;
  gpu::Context& context = D3D11Graphics::GetContext();
  // The copy does not change the source; the layer only takes it by non-const reference.
  if (!context.CopyResource(*staging, const_cast<gpu::Texture2D&>(*texture))) return false;
  const gpu::MappedSubresource mapped = context.Map(*staging, gpu::MapType::Read);
  if (mapped.data == nullptr) return false;
  const std::uint32_t rows = gpu::FormatRowCount(source.format, source.height);
  pixels.width = source.width;
  pixels.height = source.height;
  pixels.rowPitch = mapped.row_pitch;
  pixels.format = source.format;
  pixels.bytes.resize(size_t(mapped.row_pitch) * rows);
  std::memcpy(pixels.bytes.data(), mapped.data, pixels.bytes.size());
  context.Unmap(*staging);
  return true;
}

}  // namespace Brel
