#include "host/files/path_hash.h"
#include "host/package/package_reader.h"
#include "render/device/d3d11_graphics.h"
#include "render/device/texture_cache.h"
#include "render/image/dds_image.h"
#include "render/image/image.h"
#include "render/image/palette_texture.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Brel {

namespace {

std::shared_ptr<D3D11Texture> MakeTexture(const gpu::Texture2DDesc& desc, const gpu::SubresourceData* levels,
                                          std::uint32_t imageWidth, std::uint32_t imageHeight) {
  const auto& device = D3D11Graphics::State().devices.device;
  if (!device) return nullptr;
  auto texture = std::make_shared<D3D11Texture>();
  texture->texture = device->CreateTexture2D(desc, levels);
  if (!texture->texture) return nullptr;
  texture->view = device->CreateShaderResourceView(texture->texture);
  if (!texture->view) return nullptr;
  texture->width = static_cast<std::uint16_t>(imageWidth);
  texture->height = static_cast<std::uint16_t>(imageHeight);
  texture->imageWidth = texture->width;
  texture->imageHeight = texture->height;
  return texture;
}

std::shared_ptr<D3D11Texture> CreateFromDds(const DdsImage& dds) {
  gpu::Texture2DDesc desc;
  desc.width = dds.width;
  desc.height = dds.height;
  desc.mipLevels = dds.mipLevels;
  desc.format = dds.format;
  return MakeTexture(desc, dds.levels.data(), dds.width, dds.height);
}

template <typename Texel, typename Table>
std::vector<Texel> ExpandIndices(const Image& image, const Table& table) {
  std::vector<Texel> texels(static_cast<std::size_t>(image.width) * image.height);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const std::uint8_t* source = image.pixels + (static_cast<std::uint64_t>(image.y) + row) * image.stride +
                                 static_cast<std::uint32_t>(image.x);
    Texel* out = texels.data() + static_cast<std::size_t>(row) * image.width;
    for (std::uint32_t column = 0; column < image.width; ++column) out[column] = table[source[column]];
  }
  return texels;
}

}  // namespace

std::shared_ptr<D3D11Texture> D3D11Texture::CreateFromImage(const Image& image, Palette* palette) {
  if (!image.pixels || image.width == 0 || image.height == 0) return nullptr;
  const bool has16 = D3D11Graphics::State().supportsB5G5R5A1;
  gpu::Texture2DDesc desc;
  desc.width = image.width;
  desc.height = image.height;
  const std::uint32_t bytes = Image::BytesPerPixel(image.bitsPerPixel);
  const std::uint8_t* origin =
      image.pixels +
      ((static_cast<std::uint64_t>(image.y) * image.stride + static_cast<std::uint32_t>(image.x)) * bytes);
  gpu::SubresourceData data{origin, image.stride * bytes};
  switch (image.bitsPerPixel) {
    case 8: {
      if (!palette) return nullptr;
      if (palette->depth == 16 && has16) {
        const auto texels = ExpandIndices<std::uint16_t>(image, palette->entries16);
        desc.format = gpu::Format::B5G5R5A1_UNorm;
        data = {texels.data(), image.width * 2};
        return MakeTexture(desc, &data, image.width, image.height);
      }
      const auto texels = ExpandIndices<std::uint32_t>(image, palette->entries32);
      palette->depth = 32;
      desc.format = gpu::Format::B8G8R8A8_UNorm;
      data = {texels.data(), image.width * 4};
      return MakeTexture(desc, &data, image.width, image.height);
    }
    case 16:
      if (!has16) return nullptr;
      desc.format = gpu::Format::B5G5R5A1_UNorm;
      return MakeTexture(desc, &data, image.width, image.height);
    case 24:
    case 32:
      desc.format = gpu::Format::B8G8R8A8_UNorm;
      return MakeTexture(desc, &data, image.width, image.height);
    default: return nullptr;
  }
}

std::shared_ptr<D3D11Texture> D3D11Texture::LoadFromReader(PackageReader& reader, Palette* palette,
                                                           bool& cacheable) {
  cacheable = false;
  {
    DdsImage dds;
    if (ReadDds(reader, dds)) {
      cacheable = true;
      return CreateFromDds(dds);
    }
  }
  Image image;
  if (!image.Decode(reader, palette)) return nullptr;
  cacheable = image.bitsPerPixel != 8;
  return CreateFromImage(image, palette);
}

std::shared_ptr<D3D11Texture> D3D11Texture::CreateFromReader(std::uint32_t key, PackageReader& reader) {
  return TextureCache::Global().FindOrLoad(key, [&](bool& cacheable) {
    auto texture = LoadFromReader(reader, nullptr, cacheable);
    cacheable = true;
    return texture;
  });
}

std::shared_ptr<D3D11Texture> D3D11Texture::Create(const char* path, Palette* palette) {
  const std::uint32_t key = HashFileName(path);
  return TextureCache::Global().FindOrLoad(key, [&](bool& cacheable) -> std::shared_ptr<D3D11Texture> {
    PackageReader reader;
    if (!path || !reader.Open(path)) {
      std::printf("D3D11Texture::Create Error file not found %s\n", path ? path : "(null)");
      std::fflush(stdout);
      return nullptr;
    }
    return LoadFromReader(reader, palette, cacheable);
  });
}

std::shared_ptr<D3D11Texture> CreatePaletteTexture() {
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 16;
  desc.format = gpu::Format::B5G5R5A1_UNorm;
  desc.usage = gpu::Usage::Dynamic;
  desc.cpuAccess = gpu::CpuAccessWrite;
  return MakeTexture(desc, nullptr, 16, 16);
}

}  // namespace Brel
