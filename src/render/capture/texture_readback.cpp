#include "render/capture/texture_readback.h"

#include "render/device/d3d11_graphics.h"

#include <cstring>

namespace Brel {

bool StagingReadBack::Map(const gpu::Texture2D* texture, ReadBackRows& rows) {
  if (texture == nullptr || !D3D11Graphics::IsCreated()) return false;
  const std::shared_ptr<gpu::Device>& device = D3D11Graphics::State().devices.device;
  const gpu::Texture2DDesc& source = texture->Desc();
  const bool fits = staging_ && device_.lock() == device && staging_->Desc().width == source.width &&
                    staging_->Desc().height == source.height && staging_->Desc().format == source.format;
  if (!fits) {
    Release();  // before making the next one, so that two never live at once
    const gpu::Texture2DDesc stagingDesc{.width = source.width,
                                         .height = source.height,
                                         .mipLevels = 1,
                                         .format = source.format,
                                         .usage = gpu::Usage::Staging,
                                         .bindFlags = gpu::BindNone,
                                         .cpuAccess = gpu::CpuAccessRead};
    staging_ = device->CreateTexture2D(stagingDesc, nullptr);
    if (!staging_) return false;
    device_ = device;
  }
  gpu::Context& context = D3D11Graphics::GetContext();
  // The copy does not change the source; the layer only takes it by non-const reference.
  if (!context.CopyResource(*staging_, const_cast<gpu::Texture2D&>(*texture))) return false;
  const gpu::MappedSubresource mapped = context.Map(*staging_, gpu::MapType::Read);
  if (mapped.data == nullptr) return false;
  rows = {.width = source.width,
          .height = source.height,
          .rowPitch = mapped.rowPitch,
          .format = source.format,
          .data = static_cast<const std::uint8_t*>(mapped.data)};
  return true;
}

void StagingReadBack::Unmap() { D3D11Graphics::GetContext().Unmap(*staging_); }

void StagingReadBack::Release() {
  staging_.reset();
  device_.reset();
}

bool ReadBackTexture(const gpu::Texture2D* texture, ReadBackPixels& pixels) {
  StagingReadBack readback;
  return readback.Read(texture, [&pixels](const ReadBackRows& rows) {
    pixels.width = rows.width;
    pixels.height = rows.height;
    pixels.rowPitch = rows.rowPitch;
    pixels.format = rows.format;
    pixels.bytes.resize(std::size_t(rows.rowPitch) * gpu::FormatRowCount(rows.format, rows.height));
    std::memcpy(pixels.bytes.data(), rows.data, pixels.bytes.size());
    return true;
  });
}

}  // namespace Brel
