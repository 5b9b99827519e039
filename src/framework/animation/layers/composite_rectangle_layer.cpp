#include "framework/animation/layers/composite_rectangle_layer.h"

#include "render/script/graphics.h"

namespace Torvan {

namespace {

constexpr CompositeRectangleLayer::ModeRow kModes[CompositeRectangleLayer::kModeCount] = {
    {0, 1}, {0, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {0, 1}, {0, 1}, {0, 1}};
constexpr std::uint8_t kFirstBoundMode = 2;

}  // namespace

CompositeRectangleLayer::ModeRow CompositeRectangleLayer::Mode(std::uint8_t mode) {
  return kModes[mode < kModeCount ? mode : 0];
}

void CompositeRectangleLayer::Shape(CompositeSprite& sprite,
                                    const std::shared_ptr<Brel::D3D11Texture>& texture, const float* g, int) {
  sprite.SetTexture(texture, g[0], g[1], g[2], g[3]);
}

void CompositeRectangleLayer::Reshape(CompositeSprite& sprite, const float* g) {
  if (const std::shared_ptr<Brel::D3D11Texture> texture = *sprite.GetTexture())
    sprite.SetTexture(texture, g[0], g[1], g[2], g[3]);
}

void CompositeRectangleLayer::ReadMode(std::uint8_t mode, const LayerLoadContext& context) {
  mode_ = mode < kModeCount ? mode : 0;
  const ModeRow row = Mode(mode_);
  // The module's shaders are made once at start-up, before any load; none without a device.
  const auto& shaders = Graphics::State().pixelShaders;
  shader_ = std::size_t(row.pixelShader) < shaders.size()
                ? Graphics::GetBuiltinPixelShader(row.pixelShader).get()
                : nullptr;
  passKind_ = row.passKind;
  binder_ = mode_ >= kFirstBoundMode ? context.binders[mode_ - kFirstBoundMode] : nullptr;
}

void CompositeRectangleLayer::FinishFrame(CompositeSprite& sprite) const {
  sprite.compositeShader = shader_;
  sprite.maskCount = passKind_;
  sprite.constantsHook = binder_;
}

}  // namespace Torvan
