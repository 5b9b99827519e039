#pragma once

// What every layer kind shares: reading a frame record's common part and drawing a frame primitive the
// way every layer task draws (nothing at alpha 0, the layer's sampler on slot 0, the colour modulated
// unless the shading mode is 1).

#include "framework/animation/layers/layer_load_context.h"
#include "host/files/file_bytes.h"
#include "host/math/matrix.h"
#include "host/math/vector.h"
#include "render/device/d3d11_graphics.h"
#include "render/primitives/generated_primitives.h"
#include "render/primitives/primitive.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Torvan {

// A sampler index outside the rendering layer's sampler table: nothing is bound, the state in force stays.
inline constexpr int kNoLayerSampler = -1;
// Shading mode 1 draws with the controller's colour alone.
inline constexpr std::uint32_t kColorOnlyShading = 1;
// The texture index of a frame that shows nothing.
inline constexpr std::uint16_t kNoTextureIndex = 0xFFFF;

// `index` when it names an entry of the sampler table, else kNoLayerSampler.
int LayerSamplerIndex(int index);

// r, g, b, a of a packed 0xAARRGGBB colour, each channel over 255.
Brel::Color4 UnpackLayerColor(std::uint32_t argb);

// One frame record's common part: (64-byte transform), u32 colour, u16 texture index, then i16 values.
struct LayerFrameRecord {
  static constexpr int kMostValues = 8;

  Brel::MATRIX transform = Brel::MatrixIdentity();
  Brel::Color4 color{1, 1, 1, 1};
  // Empty when the index is 0xFFFF or past the load's texture table: the frame shows nothing.
  std::shared_ptr<Brel::D3D11Texture> texture;
  bool empty = true;
  std::array<std::int16_t, kMostValues> values{};
};

constexpr std::uint32_t LayerFrameRecordBytes(bool withTransform, int valueCount) {
  return (withTransform ? 64u : 0u) + 4u + 2u + 2u * std::uint32_t(valueCount);
}

// Reads one record of LayerFrameRecordBytes(withTransform, valueCount) bytes. False when the body ends
// first.
bool ReadLayerFrameRecord(Brel::FileBytes& body, const LayerLoadContext& context, bool withTransform,
                          int valueCount, LayerFrameRecord& record);

// Slot 0 gets sampler table entry `samplerIndex` unless it holds it already; kNoLayerSampler keeps the
// state in force. The device must exist.
inline void BindLayerSampler(int samplerIndex) {
  namespace Gfx = Brel::D3D11Graphics;
  if (samplerIndex == kNoLayerSampler) return;
  Gfx::Module& m = Gfx::State();
  const auto& sampler = m.states.sampler[samplerIndex];
  if (!m.cache.samplers[0].Holds(sampler)) [[unlikely]]
    Gfx::SetSampler(0, sampler);
}

// Steps 1 to 3 of a layer task's draw. False when `own` has alpha 0 (nothing to draw); else the sampler
// is bound and `drawColor` holds what to draw with. Inline: every task runs it on every draw, and the
// sampler is nearly always the one bound already.
inline bool BeginLayerDraw(const Brel::Color4& own, int samplerIndex, const Brel::VECTOR4& color,
                           std::uint32_t shadingMode, Brel::Color4& drawColor) {
  if (own[3] == 0 || !Brel::D3D11Graphics::IsCreated()) return false;
  BindLayerSampler(samplerIndex);
  drawColor = {color.x, color.y, color.z, color.w};
  if (shadingMode != kColorOnlyShading)
    drawColor = {drawColor[0] * own[0], drawColor[1] * own[1], drawColor[2] * own[2], drawColor[3] * own[3]};
  return true;
}

// The whole draw of a frame primitive with its own colour at `world`. `P` is the primitive's own class
// (tasks hold their primitives by value), so its Draw is called directly rather than through the table.
template <class P>
inline void DrawLayerPrimitive(P& primitive, const Brel::Color4& own, int samplerIndex,
                               const Brel::MATRIX& world, const Brel::VECTOR4& color,
                               std::uint32_t shadingMode) {
  Brel::Color4 drawColor;
  if (BeginLayerDraw(own, samplerIndex, color, shadingMode, drawColor)) primitive.P::Draw(world, drawColor);
}

// The texture a frame primitive holds.
inline const std::shared_ptr<Brel::D3D11Texture>& PrimitiveTexture(Brel::Sprite& sprite) {
  return *sprite.GetTexture();
}
inline const std::shared_ptr<Brel::D3D11Texture>& PrimitiveTexture(const Brel::RingBase& ring) {
  return ring.Texture();
}

}  // namespace Torvan
