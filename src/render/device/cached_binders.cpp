#include "render/device/cached_binders.h"

#include "render/device/d3d11_graphics.h"

namespace Brel::D3D11Graphics {

namespace {

template <class Object, class Bind>
void BindCached(CachedBinding<Object>& entry, const std::shared_ptr<Object>& object, Bind bind) {
  if (entry.Holds(object)) return;
  entry.Store(object);
  bind(object);
}

const std::shared_ptr<gpu::InputLayout> kNoLayout;
const std::shared_ptr<gpu::VertexShader> kNoVertexShader;
const std::shared_ptr<gpu::PixelShader> kNoPixelShader;
const std::shared_ptr<gpu::ShaderResourceView> kNoView;

void BindDepthStencilForFlags() {
  Module& m = State();
  const int set = (m.depthFlags & 4) ? int(1 + m.stencilSet) : 0;
  if (set >= kStencilSetCount) return;
  GetContext().SetDepthStencilState(m.states.depthStencil[set][m.depthFlags & 3], 0);
}

}  // namespace

void ResetStateCache() {
  BoundStateCache& cache = State().cache;
  cache.inputLayout.Forget();
  cache.vertexShader.Forget();
  cache.pixelShader.Forget();
  for (auto& texture : cache.textures) texture.Forget();
  for (auto& sampler : cache.samplers) sampler.Forget();
  cache.blendIndex = -1;
}

void SetInputLayout(const D3D11InputLayout* layout) {
  BindCached(State().cache.inputLayout, layout ? layout->layout : kNoLayout,
             [](const auto& object) { GetContext().SetInputLayout(object); });
}

const std::shared_ptr<gpu::InputLayout>* TakeInputLayout(const D3D11InputLayout* layout) {
  CachedBinding<gpu::InputLayout>& entry = State().cache.inputLayout;
  const std::shared_ptr<gpu::InputLayout>& object = layout ? layout->layout : kNoLayout;
  if (entry.Holds(object)) return nullptr;
  entry.Store(object);
  return &object;
}

void SetVertexShader(const D3D11VertexShader* shader) {
  BindCached(State().cache.vertexShader, shader ? shader->shader : kNoVertexShader,
             [](const auto& object) { GetContext().SetVertexShader(object); });
}

void SetPixelShader(const D3D11PixelShader* shader) {
  BindCached(State().cache.pixelShader, shader ? shader->shader : kNoPixelShader,
             [](const auto& object) { GetContext().SetPixelShader(object); });
}

void SetTexture(const D3D11Texture* texture, std::uint32_t slot) {
  if (slot >= kCachedTextureSlots) return;
  BindCached(State().cache.textures[slot], texture ? texture->view : kNoView,
             [slot](const auto& object) { GetContext().SetPSShaderResource(slot, object); });
}

void SetSampler(std::uint32_t slot, const std::shared_ptr<gpu::SamplerState>& sampler) {
  if (slot >= kCachedSamplerSlots) return;
  BindCached(State().cache.samplers[slot], sampler,
             [slot](const auto& object) { GetContext().SetPSSampler(slot, object); });
}

void SetBlendState(int index) {
  Module& m = State();
  if (index < 0 || index >= kBlendStateCount || m.cache.blendIndex == index) return;
  m.cache.blendIndex = index;
  GetContext().SetBlendState(m.states.blend[index], nullptr, 0xFFFFFFFFu);
}

void SetZTest(bool on) {
  Module& m = State();
  m.depthFlags = on ? (m.depthFlags | 1u) : (m.depthFlags & ~1u);
  BindDepthStencilForFlags();
}

void SetZWrite(bool on) {
  Module& m = State();
  m.depthFlags = on ? (m.depthFlags | 2u) : (m.depthFlags & ~2u);
  BindDepthStencilForFlags();
}

}  // namespace Brel::D3D11Graphics
