#pragma once

// The two kind registries of 2D animation sets: layer kinds (record kind -> a factory of a pooled
// ILayer) and resource holder kinds (block kind -> a factory of a holder). Filled at start-up
// (RegisterAnimationAPI, then the effects bridge adds kind 6) and read-only afterwards, so the game
// thread and the job thread look kinds up without a lock. The app owns the object and hands it to
// whatever registers or loads.

#include "framework/animation/layers/layer_interfaces.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace Torvan {

template <class Product>
class KindRegistry {
 public:
  using Factory = std::function<Product()>;

  // False, storing nothing, for an empty factory; a kind registered again takes the new factory.
  bool Register(std::uint32_t kind, Factory factory) {
    if (!factory) return false;
    factories_[kind] = std::move(factory);
    return true;
  }
  // For a registrant that goes before the registry (the effects bridge's kind 6 at shutdown).
  void Unregister(std::uint32_t kind) { factories_.erase(kind); }
  // Exact kind only; null when the kind has no entry.
  const Factory* Find(std::uint32_t kind) const {
    const auto found = factories_.find(kind);
    return found == factories_.end() ? nullptr : &found->second;
  }
  // Kinds in ascending order.
  const std::map<std::uint32_t, Factory>& Entries() const { return factories_; }

 private:
  std::map<std::uint32_t, Factory> factories_;
};

// A layer from its kind's pool (null: treated as an unknown kind); the owner calls its Release.
using LayerKindRegistry = KindRegistry<ILayer*>;
using HolderKindRegistry = KindRegistry<std::unique_ptr<ILayerResourceHolder>>;

struct AnimationKinds {
  LayerKindRegistry layers;
  HolderKindRegistry holders;
};

// The layer kinds' way in, the effects bridge's for kind 6 included.
inline bool RegisterLayerKind(AnimationKinds& kinds, std::uint32_t kind, LayerKindRegistry::Factory factory) {
  return kinds.layers.Register(kind, std::move(factory));
}

// Holder kind 0, the texture table.
void RegisterResourceHolders(AnimationKinds& kinds);

}  // namespace Torvan
