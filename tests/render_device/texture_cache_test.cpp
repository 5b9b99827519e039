#include "render/device/texture_cache.h"

#include <gtest/gtest.h>

namespace {

using Brel::D3D11Texture;
using Brel::TextureCache;

TEST(TextureCache, FindsLiveTexturesOnlyAndNeverKeepsThemAlive) {
  TextureCache cache;
  auto texture = std::make_shared<D3D11Texture>();
  cache.Insert(7, texture);
  EXPECT_EQ(cache.Find(7), texture);
  EXPECT_EQ(cache.Find(8), nullptr);
  std::weak_ptr<D3D11Texture> watch = texture;
  texture.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(cache.Find(7), nullptr);
}

TEST(TextureCache, EveryFiveHundredTwelfthInsertionSweepsDeadEntries) {
  TextureCache cache;
  auto keep = std::make_shared<D3D11Texture>();
  for (uint32_t key = 0; key < 511; ++key)
    cache.Insert(key, key == 3 ? keep : std::make_shared<D3D11Texture>());
  EXPECT_EQ(cache.EntryCount(), 511u);  // 511 insertions: no sweep yet
  cache.Insert(1000, keep);             // the 512th sweeps first, then enters
  EXPECT_EQ(cache.EntryCount(), 2u);
  EXPECT_EQ(cache.Find(3), keep);
  EXPECT_EQ(cache.Find(1000), keep);
}

TEST(TextureCache, FindOrLoadLoadsOnceWhileTheTextureLivesAndSkipsUncacheableResults) {
  TextureCache cache;
  int loads = 0;
  auto load = [&](bool cacheable) {
    return [&, cacheable](bool& out) {
      ++loads;
      out = cacheable;
      return std::make_shared<D3D11Texture>();
    };
  };
  auto first = cache.FindOrLoad(1, load(true));
  auto second = cache.FindOrLoad(1, load(true));
  EXPECT_EQ(first, second);
  EXPECT_EQ(loads, 1);
  first.reset();
  second.reset();
  auto third = cache.FindOrLoad(1, load(true));
  EXPECT_EQ(loads, 2);

  auto indexed = cache.FindOrLoad(2, load(false));
  auto indexed_again = cache.FindOrLoad(2, load(false));
  EXPECT_NE(indexed, indexed_again);
  EXPECT_EQ(loads, 4);
  // A failed load enters nothing.
  EXPECT_EQ(cache.FindOrLoad(3,
                             [](bool& out) {
                               out = true;
                               return std::shared_ptr<D3D11Texture>();
                             }),
            nullptr);
}

}  // namespace
