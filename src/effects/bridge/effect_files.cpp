#include "effects/bridge/effect_files.h"

#include <algorithm>

#include "host/files/byte_order.h"
#include "host/files/loose_folders.h"
#include "host/package/package_reader.h"
#include "render/device/gpu_textures.h"

namespace Torvan {

std::string EffectBaseFolder(std::string_view folder) {
  std::string base(folder);
  if (!base.empty() && base.back() == '\\')
    base.back() = '/';
  else if (base.empty() || base.back() != '/')
    base += '/';
  return base;
}

std::optional<std::string> EffectFilePath(std::string_view baseFolder, std::string_view name,
                                          std::string* why) {
  auto refuse = [why](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (name.empty()) return refuse("the name is empty");
  if (Brel::IsAbsoluteEngineName(name)) return refuse("the name is absolute");
  const std::optional<std::string> canonical = Brel::CanonicalRelativePath(name);
  if (!canonical) return refuse("the name climbs out of the folder");
  if (canonical->empty()) return refuse("the name names no file");
  std::string path(baseFolder);
  path += name;
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(baseFolder.size()), path.end(), '\\', '/');
  return path;
}

std::shared_ptr<Brel::D3D11Texture> LoadEffectTexture(Brel::PackageReader& reader) {
  std::uint8_t wrapper[kEffectTextureWrapperBytes];
  if (!reader.Read(wrapper, sizeof wrapper) || reader.GetLastCount() != sizeof wrapper) return nullptr;
  const std::uint64_t imageStart =
      std::uint64_t(Brel::LoadU32(wrapper + kEffectTextureOffsetField)) + kEffectTextureOffsetField;
  if (imageStart >= reader.GetSize()) return nullptr;
  reader.Seek(static_cast<std::int32_t>(imageStart), 0);
  return Brel::D3D11Texture::CreateFromReader(reader.GetNameHash(), reader);
}

}  // namespace Torvan
