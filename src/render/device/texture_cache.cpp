#include "render/device/texture_cache.h"

namespace Brel {

TextureCache& TextureCache::Global() {
  static TextureCache cache;
  return cache;
}

std::shared_ptr<D3D11Texture> TextureCache::Find(std::uint32_t key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.lock();
}

void TextureCache::Insert(std::uint32_t key, const std::shared_ptr<D3D11Texture>& texture) {
  PurgeExpired();
  std::lock_guard lock(mutex_);
  entries_[key] = texture;
}

std::shared_ptr<D3D11Texture> TextureCache::FindOrLoad(std::uint32_t key, const Loader& load) {
  if (auto texture = Find(key)) return texture;
  bool cacheable = false;
  std::shared_ptr<D3D11Texture> texture = load(cacheable);
  if (texture && cacheable) Insert(key, texture);
  return texture;
}

void TextureCache::PurgeExpired() {
  // Exactly one of the threads that race past the interval sees the wrap and sweeps.
  std::uint32_t count = insertions_.load();
  std::uint32_t next;
  do {
    next = count + 1 >= kSweepInterval ? 0 : count + 1;
  } while (!insertions_.compare_exchange_weak(count, next));
  if (next != 0) return;
  std::lock_guard lock(mutex_);
  SweepLocked();
}

void TextureCache::SweepLocked() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.expired())
      it = entries_.erase(it);
    else
      ++it;
  }
}

std::size_t TextureCache::EntryCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace Brel
