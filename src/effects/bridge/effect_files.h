#pragma once

// Where effect files are and how an effect texture file is read: the base folder's spelling, the
// check that keeps a script-given name inside it, and the 32-byte wrapper in front of a texture's image.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Brel {
class D3D11Texture;
class PackageReader;
}  // namespace Brel

namespace Torvan {

inline constexpr std::uint32_t kEffectTextureWrapperBytes = 32;
inline constexpr std::uint32_t kEffectTextureOffsetField = 16;

// The folder always ends in "/": a last `\` becomes `/`, and "/" is appended to a folder ending in
// neither.
std::string EffectBaseFolder(std::string_view folder);

// `baseFolder` + `name` with each `\` of the name turned into `/`; nullopt, with the reason in `why`,
// for a name that could leave the folder: empty, absolute, a drive letter or a `..` component.
std::optional<std::string> EffectFilePath(std::string_view baseFolder, std::string_view name,
                                          std::string* why = nullptr);

// The texture of an opened effect texture file, cached under the reader's name hash. Null when the
// wrapper is cut short, its image offset lies at or past the end of the file, or the image behind it
// cannot be read.
std::shared_ptr<Brel::D3D11Texture> LoadEffectTexture(Brel::PackageReader& reader);

}  // namespace Torvan
