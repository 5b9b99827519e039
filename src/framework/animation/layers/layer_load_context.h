#pragma once

// What one set load hands to the holders and layers it reads: the texture table that resource blocks
// fill and layer records index, and the addresses of the set's texture binders. Each load has its own,
// so a job-thread load and a game-thread load may run at once.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Brel {
class D3D11Texture;
class PackageSet;
}  // namespace Brel

namespace Torvan {

// Binds one or two textures to pixel-shader slots 1 and 2 and writes their offsets and sizes (x, y,
// width, height each) into the float array it is given. The type of CompositeSprite::constantsHook.
using TextureBinder = std::function<void(float*)>;

struct LayerLoadContext {
  static constexpr std::size_t kBinderSlots = 16;

  std::vector<std::shared_ptr<Brel::D3D11Texture>> textures;
  // The binders of the set being loaded; they stay where they are for the set's lifetime.
  std::array<const TextureBinder*, kBinderSlots> binders{};
  const Brel::PackageSet* packages = nullptr;  // where textures are looked up (null: plain files)

  // Entry `index` of the texture table, empty when there is none.
  std::shared_ptr<Brel::D3D11Texture> Texture(std::size_t index) const {
    return index < textures.size() ? textures[index] : nullptr;
  }
};

}  // namespace Torvan
