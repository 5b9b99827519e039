#include "render/script/composite_sprite.h"

#include "render/device/d3d11_graphics.h"
#include "render/primitives/camera.h"
#include "render/script/graphics.h"

#include <cstring>

namespace Torvan {

namespace Device = Brel::D3D11Graphics;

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
  Device::Module& m = Device::State();
  Brel::D3D11RenderTarget* previousTarget = m.currentRenderTarget;
  std::shared_ptr<Brel::gpu::SamplerState> previousSampler =
      m.cache.samplers[0].known ? m.cache.samplers[0].bound : Device::GetContext().Bound().psSamplers[0];

  Device::SetRenderTarget(record.target);
  Device::SetBlendState(Brel::kBlendOpaque);
  Device::SetSampler(0, m.states.sampler[2]);
  Device::SetTexture(texture_.get(), 0);
  const Graphics::Module& g = Graphics::State();
  const float x = world_.m[3][0], y = world_.m[3][1];
  if (maskCount == 2) {
    Device::SetVertexShader(g.vertexShaders[1].get());
    Device::SetPixelShader(compositeShader);
    float* constants = record.blockB;
    std::fill(constants + 24, constants + 28, 1.0f);
    if (constantsHook != nullptr && *constantsHook) (*constantsHook)(constants + 16);
    constants[16] += x, constants[17] += y, constants[20] += x, constants[21] += y;
    Device::SetSampler(1, m.states.sampler[0]);
    Device::SetSampler(2, m.states.sampler[0]);
    Device::SetVSConstants(0, constants, sizeof record.blockB);
  } else {
    Device::SetVertexShader(g.vertexShaders[0].get());
    Device::SetPixelShader(compositeShader);
    float* constants = record.blockA;
    std::fill(constants + 20, constants + 24, 1.0f);
    if (constantsHook != nullptr && *constantsHook) (*constantsHook)(constants + 16);
    constants[16] += x, constants[17] += y;
    Device::SetSampler(1, m.states.sampler[0]);
    Device::SetVSConstants(0, constants, sizeof record.blockA);
  }
  Device::SetInputLayout(m.shaders.layouts[1].get());
  Device::DrawQuad(renderQuad);
  Device::SetRenderTarget(previousTarget);
  Device::SetSampler(0, previousSampler);
}

void CompositeSprite::DrawTarget(const Brel::MATRIX& parent, const Brel::Color4& color) {
  if (targetIndex >= kNoTarget) return;
  const Graphics::CompositeTarget& record = Graphics::State().composite[targetIndex];
  const Device::Module& m = Device::State();
  Device::SetVertexShader(m.shaders.vertex[2].get());
  const std::uint32_t pixel = 2 + m.pixelShaderVariant;
  Device::SetPixelShader(pixel < m.shaders.pixel.size() ? m.shaders.pixel[pixel].get() : nullptr);
  Device::SetBlendState(blend_);
  Device::SetTexture(record.target, 0);
  float constants[20];
  WriteConstants(parent, color, constants);
  Device::SetVSConstants(0, constants, sizeof constants);
  Device::SetInputLayout(m.shaders.layouts[1].get());
  Device::DrawQuad(vertices_);
}

void CompositeSprite::Draw(const Brel::MATRIX& parent, const Brel::Color4& color) {
  if (!Device::IsCreated()) return;
  RenderToTarget();
  DrawTarget(parent, color);
}

}  // namespace Torvan
