#pragma once

// Torvan::CompositeSprite: a sprite whose source is first drawn into a work render target through a
// composite pixel shader (colour keys filled from mask textures), then drawn from there like a sprite.
//
// SetTexture picks the first composite record that holds w x h; with none the sprite draws nothing.
// The render quad copies the source rectangle (u, v)-(u + w + 1, v + h + 1) to the work target at
// (0.5, 0.5) (the extra texel feeds the linear filter at the edge); the screen quad then samples the
// work target from (0, 0).

#include "render/primitives/primitive.h"
#include "render/script/composite_constants_hook.h"

#include <cstdint>

namespace Torvan {

class CompositeSprite : public Brel::Sprite {
 public:
  static constexpr std::uint8_t kNoTarget = 4;

  using Brel::Sprite::SetTexture;
  // RenderToTarget, then DrawTarget.
  void Draw(const Brel::MATRIX& parent, const Brel::Color4& color) override;
  void SetTexture(std::shared_ptr<Brel::D3D11Texture> texture, float u, float v, float w, float h) override;

  // Draws the source into the work target, then puts back the render target and the sampler of slot 0.
  void RenderToTarget();
  // Draws the work target's picture with world x parent x view-projection and `color`.
  void DrawTarget(const Brel::MATRIX& parent, const Brel::Color4& color);

  std::uint8_t targetIndex = kNoTarget;
  std::uint8_t maskCount = 1;  // 2: the two-mask shaders
  Brel::D3D11PixelShader* compositeShader = nullptr;
  // Binds the masks and writes their rectangles; owned elsewhere, read at each render.
  const CompositeConstantsHook* constantsHook = nullptr;
  float renderQuad[kQuadFloats] = {};
};

}  // namespace Torvan
