#include "framework/animation/layers/texture_resource_holder.h"

#include "framework/animation/layers/animation_kinds.h"
#include "render/device/gpu_textures.h"
#include "render/image/image.h"

#include <algorithm>

namespace Torvan {
namespace {

constexpr std::uint8_t kFileEntry = 0;
constexpr std::uint8_t kClippedFileEntry = 1;
constexpr std::uint8_t kNamedEntry = 128;

// The picture's sub-rectangle; empty when it starts outside the picture or holds no pixel.
std::shared_ptr<Brel::D3D11Texture> ClippedTexture(const std::string& path, std::int16_t x, std::int16_t y,
                                                   std::int16_t widthLessOne, std::int16_t heightLessOne,
                                                   Brel::Palette* palette, const Brel::PackageSet* packages) {
  Brel::Image image;
  if (!image.Load(path.c_str(), palette, packages)) return Brel::D3D11Texture::Create(path.c_str(), palette);
  const std::int64_t imageWidth = image.width, imageHeight = image.height;
  if (x < 0 || y < 0 || x >= imageWidth || y >= imageHeight) return nullptr;
  const std::int64_t width = std::min<std::int64_t>(widthLessOne + 1, imageWidth - x);
  const std::int64_t height = std::min<std::int64_t>(heightLessOne + 1, imageHeight - y);
  if (width <= 0 || height <= 0) return nullptr;
  image.x = x;
  image.y = y;
  image.width = std::uint32_t(width);
  image.height = std::uint32_t(height);
  return Brel::D3D11Texture::CreateFromImage(image, palette);
}

}  // namespace

std::string SetFolderFileName(const std::string& folder, std::string name) {
  if (name.size() > 7 && name[7] == '\\') name[7] = '/';
  return folder + "/" + name;
}

TextureResourceHolder::~TextureResourceHolder() {
  if (context_) context_->textures.clear();
}

bool TextureResourceHolder::Read(Brel::FileBytes& file, const std::string& folder, Brel::Palette* palette,
                                 LayerLoadContext& context) {
  context_ = &context;
  const std::uint16_t count = file.U16();
  // Each entry takes its kind byte at least.
  if (!file.Fits(count, 1)) return false;
  context.textures.assign(count, nullptr);
  for (std::uint16_t i = 0; i < count && file.Ok(); ++i) {
    const std::uint8_t kind = file.U8();
    if (kind != kFileEntry && kind != kClippedFileEntry && kind != kNamedEntry) continue;
    const std::string name = file.String();
    if (kind == kNamedEntry) {
      if (file.Ok()) context.textures[i] = Brel::D3D11Texture::Create(name.c_str(), nullptr);
    } else if (kind == kFileEntry) {
      if (file.Ok())
        context.textures[i] = Brel::D3D11Texture::Create(SetFolderFileName(folder, name).c_str(), palette);
    } else {
      const auto x = std::int16_t(file.U16()), y = std::int16_t(file.U16());
      const auto width = std::int16_t(file.U16()), height = std::int16_t(file.U16());
      if (file.Ok())
        context.textures[i] =
            ClippedTexture(SetFolderFileName(folder, name), x, y, width, height, palette, context.packages);
    }
  }
  return file.Ok();
}

void RegisterResourceHolders(AnimationKinds& kinds) {
  kinds.holders.Register(0, [] { return std::make_unique<TextureResourceHolder>(); });
}

}  // namespace Torvan
