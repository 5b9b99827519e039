#include "platform/gpu/device.h"

#include <cstring>

namespace vemra::gpu {

namespace {

// Holds `object` in `held`. Draws rebind the objects already bound again and again (and all of them
// after a state-cache reset): those keep their reference counts untouched.
template <class T>
void Hold(std::shared_ptr<T>& held, const std::shared_ptr<T>& object) {
  if (held != object) held = object;
}

// Holds object in slots[slot]; false (nothing stored) when the slot is out of range.
template <class T, size_t N>
bool Store(std::array<std::shared_ptr<T>, N>& slots, uint32_t slot, const std::shared_ptr<T>& object) {
  if (slot >= N) return false;
  Hold(slots[slot], object);
  return true;
}

}  // namespace

void Context::SetInputLayout(const std::shared_ptr<InputLayout>& layout) {
  Hold(bound_.inputLayout, layout);
  Apply(Binding::InputLayout, 0);
}

void Context::SetPrimitiveTopology(PrimitiveTopology topology) {
  bound_.topology = topology;
  Apply(Binding::Topology, 0);
}

bool Context::SetVertexBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer, uint32_t stride,
                              uint32_t offset) {
  if (slot >= kMaxVertexBuffers) return false;
  VertexBufferBinding& binding = bound_.vertexBuffers[slot];
  Hold(binding.buffer, buffer);
  binding.stride = stride;
  binding.offset = offset;
  Apply(Binding::VertexBuffer, slot);
  return true;
}

void Context::SetIndexBuffer(const std::shared_ptr<Buffer>& buffer, Format format, uint32_t offset) {
  Hold(bound_.indexBuffer.buffer, buffer);
  bound_.indexBuffer.format = format;
  bound_.indexBuffer.offset = offset;
  Apply(Binding::IndexBuffer, 0);
}

void Context::SetVertexShader(const std::shared_ptr<VertexShader>& shader) {
  Hold(bound_.vertexShader, shader);
  Apply(Binding::VertexShader, 0);
}

void Context::SetPixelShader(const std::shared_ptr<PixelShader>& shader) {
  Hold(bound_.pixelShader, shader);
  Apply(Binding::PixelShader, 0);
}

bool Context::SetVSConstantBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer) {
  if (!Store(bound_.vsConstantBuffers, slot, buffer)) return false;
  Apply(Binding::VSConstantBuffer, slot);
  return true;
}

bool Context::SetPSConstantBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer) {
  if (!Store(bound_.psConstantBuffers, slot, buffer)) return false;
  Apply(Binding::PSConstantBuffer, slot);
  return true;
}

bool Context::SetPSShaderResource(uint32_t slot, const std::shared_ptr<ShaderResourceView>& view) {
  if (!Store(bound_.psResources, slot, view)) return false;
  Apply(Binding::PSShaderResource, slot);
  return true;
}

bool Context::SetPSSampler(uint32_t slot, const std::shared_ptr<SamplerState>& sampler) {
  if (!Store(bound_.psSamplers, slot, sampler)) return false;
  Apply(Binding::PSSampler, slot);
  return true;
}

void Context::SetRasterizerState(const std::shared_ptr<RasterizerState>& state) {
  Hold(bound_.rasterizer, state);
  Apply(Binding::Rasterizer, 0);
}

void Context::SetViewport(const Viewport& viewport) {
  bound_.viewport = viewport;
  Apply(Binding::Viewport, 0);
}

void Context::SetScissorRect(const Rect& rect) {
  bound_.scissor = rect;
  Apply(Binding::Scissor, 0);
}

void Context::SetBlendState(const std::shared_ptr<BlendState>& state, const std::array<float, 4>* blendFactor,
                            uint32_t sampleMask) {
  Hold(bound_.blend, state);
  bound_.blendFactor = blendFactor ? *blendFactor : std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f};
  bound_.sampleMask = sampleMask;
  Apply(Binding::Blend, 0);
}

void Context::SetDepthStencilState(const std::shared_ptr<DepthStencilState>& state, uint32_t stencilRef) {
  Hold(bound_.depthStencil, state);
  bound_.stencilRef = stencilRef;
  Apply(Binding::DepthStencil, 0);
}

void Context::SetRenderTargets(std::shared_ptr<RenderTargetView> target,
                               std::shared_ptr<DepthStencilView> depth) {
  bound_.renderTarget = std::move(target);
  bound_.depthStencilView = std::move(depth);
  Apply(Binding::RenderTargets, 0);
}

bool Context::DrawQuad(const QuadDraw& quad) {
  if (quad.constants) {
    Buffer& constants = **quad.constants;
    const MappedSubresource mapped = Map(constants, MapType::WriteDiscard);
    if (mapped.data != nullptr) {
      std::memcpy(mapped.data, quad.constantData, quad.constantBytes);
      Unmap(constants, {0, quad.constantBytes});
    }
    SetVSConstantBuffer(quad.constantSlot, *quad.constants);
  }
  if (quad.layout) SetInputLayout(*quad.layout);
  if (!quad.vertices) return false;
  Buffer& vertices = **quad.vertices;
  const MappedSubresource mapped = Map(vertices, quad.vertexMap);
  if (mapped.data == nullptr) return false;
  std::memcpy(static_cast<uint8_t*>(mapped.data) + quad.vertexOffset, quad.vertexData, quad.vertexBytes);
  Unmap(vertices, {quad.vertexOffset, quad.vertexBytes});
  SetVertexBuffer(0, *quad.vertices, quad.stride, quad.vertexOffset);
  SetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
  Draw(4, 0);
  return true;
}

void Context::UnmapStreamAndDraw(Buffer& buffer, ByteRange written, const DrawCall& draw) {
  UnmapStreamBuffer(buffer, written);
  Submit(draw);
}

void Context::ClearState() {
  bound_ = BoundState{};
  for (Binding b : {Binding::InputLayout, Binding::Topology, Binding::IndexBuffer, Binding::VertexShader,
                    Binding::PixelShader, Binding::Rasterizer, Binding::Viewport, Binding::Scissor,
                    Binding::Blend, Binding::DepthStencil, Binding::RenderTargets})
    Apply(b, 0);
  for (uint32_t i = 0; i < kMaxVertexBuffers; ++i) Apply(Binding::VertexBuffer, i);
  for (uint32_t i = 0; i < kMaxConstantBuffers; ++i) {
    Apply(Binding::VSConstantBuffer, i);
    Apply(Binding::PSConstantBuffer, i);
  }
  for (uint32_t i = 0; i < kMaxShaderResources; ++i) Apply(Binding::PSShaderResource, i);
  for (uint32_t i = 0; i < kMaxSamplers; ++i) Apply(Binding::PSSampler, i);
}

}  // namespace vemra::gpu
