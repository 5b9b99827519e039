#include "effects/bridge/texture_id.h"

#include "effects/runtime/graphics/screen_picture.h"
#include "effects/runtime/math/fnv1_hash.h"

namespace Ov {

std::uint32_t GetTextureId(std::string_view name) {
  if (name.empty()) return kNoTextureId;
  if (name == "FB") return kScreenTextureFB;
  if (name == "RS") return kScreenTextureRS;
  std::uint32_t hash = kFnv1OffsetBasis;
  for (const char c : name) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 'a' && byte <= 'z') byte = static_cast<std::uint8_t>(byte - ('a' - 'A'));
    hash = Fnv1Hash(hash, &byte, &byte + 1);
  }
  return hash;
}

}  // namespace Ov
