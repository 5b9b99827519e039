#include "render/script/composite_sprite.h"

#include "render/device/d3d11_graphics.h"
#include "render/device/draw_item.h"
#include "render/primitives/camera.h"
#include "render/script/graphics.h"

#include <algorithm>
#include <cstring>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

// Fills the constant block of the composite vertex shader for one or two masks (the colour white, the
// mask rectangles from the hook, moved to the sprite's place) and names its bytes.
Brel::DrawBytes MaskConstants(Graphics::CompositeTarget& record, bool twoMasks,
                              const CompositeConstantsHook* hook, float x, float y) {
  float* block = twoMasks ? record.blockB : record.blockA;
  float* color = block + (twoMasks ? 24 : 20);
  std::fill(color, color + 4, 1.0f);
  if (hook != nullptr && hook->write != nullptr) hook->write(hook->context, block + 16);
  block[16] += x, block[17] += y;
  if (twoMasks) block[20] += x, block[21] += y;
  return {block, twoMasks ? std::uint32_t(sizeof record.blockB) : std::uint32_t(sizeof record.blockA)};
}

}  // namespace

void CompositeSprite::SetTexture(std::shared_ptr<Brel::D3D11Texture> texture, float u, float v, float w,
                                 float h) {
  texture_ = std::move(texture);
  const Graphics::Module& g = Graphics::State();
  std::uint8_t index = 0;
  while (index < kNoTarget && !(w <= g.composite[index].width && h <= g.composite[index].height)) ++index;
  targetIndex = index;
  if (index == kNoTarget || !texture_) return;

  const float tw = g.composite[index].width, th = g.composite[index].height;
  const float screen[kQuadFloats] = {0, 0, 0, 0, 0,      w, 0, 0, w / tw, 0,
                                     0, h, 0, 0, h / th, w, h, 0, w / tw, h / th};
  std::memcpy(vertices_, screen, sizeof screen);
  const float sw = texture_->width, sh = texture_->height;
  const float u0 = u / sw, v0 = v / sh, u1 = (u + w + 1) / sw, v1 = (v + h + 1) / sh;
  const float render[kQuadFloats] = {0.5f, 0.5f,     0, u0, v0, w + 1.5f, 0.5f,     0, u1, v0,
                                     0.5f, h + 1.5f, 0, u0, v1, w + 1.5f, h + 1.5f, 0, u1, v1};
  std::memcpy(renderQuad, render, sizeof render);
}

void CompositeSprite::RenderToTarget() {
  // Without Graphics::Initialize (no device) an empty sprite still fits record 0, which has no shaders.
  if (targetIndex >= kNoTarget || Graphics::State().vertexShaders.size() < 2) return;
  Graphics::CompositeTarget& record = Graphics::State().composite[targetIndex];
  Gfx::Module& m = Gfx::State();
  Brel::D3D11RenderTarget* previousTarget = m.currentRenderTarget;
  std::shared_ptr<Brel::gpu::SamplerState> previousSampler =
      m.cache.samplers[0].known ? m.cache.samplers[0].bound : Gfx::GetContext().Bound().psSamplers[0];

  const bool twoMasks = maskCount == 2;
  Gfx::SetRenderTarget(record.target);
  Gfx::SetSampler(0, m.states.sampler[2]);
  const Brel::DrawBytes constants =
      MaskConstants(record, twoMasks, constantsHook, world_.m[3][0], world_.m[3][1]);
  Gfx::SetSampler(1, m.states.sampler[0]);
  if (twoMasks) Gfx::SetSampler(2, m.states.sampler[0]);
  const Brel::D3D11Texture* const textures[] = {texture_.get()};
  Gfx::Draw(
      {.vertexShader = Graphics::State().vertexShaders[twoMasks ? 1 : 0].get(),
       .pixelShader = compositeShader,
       .inputLayout = m.shaders.Layout(Brel::BuiltinInputLayout::PositionUv),
       .blend = Brel::kBlendOpaque,
       .textures = textures,
       .vertexConstants = constants,
       .vertices = {.data = renderQuad, .bytes = sizeof renderQuad, .stride = kVertexFloats * sizeof(float)},
       .topology = Brel::gpu::PrimitiveTopology::TriangleStrip,
       .vertexCount = 4});
  Gfx::SetRenderTarget(previousTarget);
  Gfx::SetSampler(0, previousSampler);
}

void CompositeSprite::DrawTarget(const Brel::MATRIX& parent, const Brel::Color4& color) {
  if (targetIndex >= kNoTarget) return;
  const Graphics::CompositeTarget& record = Graphics::State().composite[targetIndex];
  const Gfx::Module& m = Gfx::State();
  float constants[20];
  WriteConstants(parent, color, constants);
  const Brel::D3D11Texture* const textures[] = {record.target};
  Gfx::Draw(
      {.vertexShader = m.shaders.Vertex(Brel::BuiltinVertexShader::Textured),
       .pixelShader = m.shaders.Pixel(Brel::BuiltinPixelKind::Textured, m.pixelShaderVariant),
       .inputLayout = m.shaders.Layout(Brel::BuiltinInputLayout::PositionUv),
       .blend = blend_,
       .textures = textures,
       .vertexConstants = {constants, sizeof constants},
       .vertices = {.data = vertices_, .bytes = sizeof vertices_, .stride = kVertexFloats * sizeof(float)},
       .topology = Brel::gpu::PrimitiveTopology::TriangleStrip,
       .vertexCount = 4});
}

void CompositeSprite::Draw(const Brel::MATRIX& parent, const Brel::Color4& color) {
  if (!Gfx::IsCreated()) return;
  RenderToTarget();
  DrawTarget(parent, color);
}

}  // namespace Torvan
