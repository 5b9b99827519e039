#pragma once

// A layer kind for tests: its 16-byte body names a texture-table index, a local offset and a binder
// slot, and its tasks show that texture at that offset. Counts live layers so tests see releases.

#include "framework/animation/layers/animation_kinds.h"
#include "render/device/cached_binders.h"
#include "render/device/gpu_textures.h"

#include <cstdint>
#include <memory>

namespace animation_test {

constexpr std::uint8_t kProbeLayerKind = 5;
constexpr std::uint32_t kProbeBodyBytes = 16;

class ProbeLayer final : public Torvan::ILayer {
 public:
  static inline int live = 0;
  ProbeLayer() { ++live; }
  ~ProbeLayer() override { --live; }

  void Release() override { delete this; }
  bool Read(Brel::FileBytes& body, const Torvan::LayerLoadContext& context) override {
    texture = context.Texture(body.U32());
    x = std::bit_cast<float>(body.U32());
    y = std::bit_cast<float>(body.U32());
    const std::uint32_t slot = body.U32();
    binder = slot < context.binders.size() ? context.binders[slot] : nullptr;
    return body.Ok();
  }
  Torvan::ILayerTask* CreateDynamicTask(const Brel::MATRIX* world, Torvan::DynamicLayerAttachment*) override {
    return CreateTask(world);
  }
  Torvan::ILayerTask* CreateTask(const Brel::MATRIX*) override { return new Task(*this); }

  std::shared_ptr<Brel::D3D11Texture> texture;
  float x = 0, y = 0;
  const Torvan::TextureBinder* binder = nullptr;

 private:
  class Task final : public Torvan::ILayerTask {
   public:
    explicit Task(const ProbeLayer& layer) : layer_(layer) {}
    void Release() override { delete this; }
    void SetFrame(std::uint32_t, std::uint32_t) override {}
    void SetWorldTransform(const Brel::MATRIX*) override {}
    void Render(const Brel::VECTOR4*, std::uint32_t) override {}
    std::shared_ptr<Brel::D3D11Texture> GetTexture() override { return layer_.texture; }
    Brel::MATRIX* GetLocalMatrix(Brel::MATRIX* out) override {
      *out = Brel::MatrixTranslation(layer_.x, layer_.y, 0);
      return out;
    }

   private:
    const ProbeLayer& layer_;
  };
};

inline void RegisterProbeLayer(Torvan::AnimationKinds& kinds) {
  Torvan::RegisterResourceHolders(kinds);
  Torvan::RegisterLayerKind(kinds, kProbeLayerKind, [] { return new ProbeLayer; });
}

}  // namespace animation_test
