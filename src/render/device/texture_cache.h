#pragma once

// Brel::TextureCache: textures still in use somewhere, found by a 32-bit key (the file-name hash of
// their path). The cache holds weak references only, so it never keeps a texture alive; entries whose
// texture died are swept on every 512th insertion. Safe to use from several threads.

#include "render/device/gpu_textures.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Brel {

class TextureCache {
 public:
  static constexpr std::uint32_t kSweepInterval = 512;

  // The process-wide cache texture loading uses.
  static TextureCache& Global();

  // The live texture of `key`, or null.
  std::shared_ptr<D3D11Texture> Find(std::uint32_t key);
  // Counts an insertion (sweeping on every kSweepInterval-th), then enters `texture` under `key`.
  void Insert(std::uint32_t key, const std::shared_ptr<D3D11Texture>& texture);
  // The live texture of `key`; else runs `load`, which says whether its result may be cached, and
  // enters a cacheable result. Two threads missing the same key may both load it.
  using Loader = std::function<std::shared_ptr<D3D11Texture>(bool& cacheable)>;
  std::shared_ptr<D3D11Texture> FindOrLoad(std::uint32_t key, const Loader& load);

  // Advances the insertion counter; every kSweepInterval-th call erases the entries of dead textures.
  void PurgeExpired();
  std::size_t EntryCount() const;

 private:
  void SweepLocked();

  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::weak_ptr<D3D11Texture>> entries_;
  std::atomic<std::uint32_t> insertions_ = 0;
};

}  // namespace Brel
