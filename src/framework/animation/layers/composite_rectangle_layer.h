#pragma once

// Layer kind 128: rectangles drawn as composite sprites. Each frame first renders its texture into a
// work target through a composite pixel shader whose constants come from one of the set's texture
// binders, then draws that target like a sprite.
//
// Record body as the rectangle's, except: the sampler index selects sampler table entry index + 2, and
// the third byte is the composite mode m (0-10; above 10 counts as 0), which picks the composite
// shader, the pass kind and binder m - 2 (modes 0 and 1: none). Dynamic tasks keep the default
// composite settings whatever the mode.

#include "framework/animation/layers/primitive_layer.h"
#include "render/script/composite_sprite.h"

namespace Torvan {

class CompositeRectangleLayer final : public PrimitiveLayerKind<CompositeRectangleLayer, CompositeSprite> {
 public:
  static constexpr std::uint32_t kKind = 128;
  static constexpr int kValueCount = 4, kGeometryFloats = 4, kSegmentsAt = -1, kSamplerOffset = 2;
  static constexpr std::uint8_t kModeCount = 11;

  // The mode table: built-in composite pixel shader and pass kind of each mode.
  struct ModeRow {
    int pixelShader;
    std::uint8_t passKind;
  };
  static ModeRow Mode(std::uint8_t mode);

  static void Shape(CompositeSprite& sprite, const std::shared_ptr<Brel::D3D11Texture>& texture,
                    const float* g, int);
  // The work target and both quads follow the rectangle, so the texture is set again.
  static void Reshape(CompositeSprite& sprite, const float* g);
  void ReadMode(std::uint8_t mode, const LayerLoadContext& context);
  void FinishFrame(CompositeSprite& sprite) const;

  std::uint8_t CompositeMode() const { return mode_; }

 private:
  std::uint8_t mode_ = 0;
  Brel::D3D11PixelShader* shader_ = nullptr;
  std::uint8_t passKind_ = 1;
  const TextureBinder* binder_ = nullptr;
};

}  // namespace Torvan
