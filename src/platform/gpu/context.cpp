#include "platform/gpu/device.h"

namespace vemra::gpu {

namespace {

// Stores value in slots[slot]; false (nothing stored) when the slot is out of range.
template <class T, size_t N>
bool store(std::array<T, N>& slots, uint32_t slot, T value) {
  if (slot >= N) return false;
  slots[slot] = std::move(value);
  return true;
}

}  // namespace

void Context::SetInputLayout(std::shared_ptr<InputLayout> layout) {
  bound_.input_layout = std::move(layout);
  Apply(Binding::InputLayout, 0);
}

void Context::SetPrimitiveTopology(PrimitiveTopology topology) {
  bound_.topology = topology;
  Apply(Binding::Topology, 0);
}

bool Context::SetVertexBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer, uint32_t stride,
                              uint32_t offset) {
  if (slot >= kMaxVertexBuffers) return false;
  VertexBufferBinding& binding = bound_.vertex_buffers[slot];
  // Streamed geometry rebinds the same buffer at every draw: spare the reference count.
  if (binding.buffer != buffer) binding.buffer = buffer;
  binding.stride = stride;
  binding.offset = offset;
  Apply(Binding::VertexBuffer, slot);
  return true;
}

void Context::SetIndexBuffer(std::shared_ptr<Buffer> buffer, Format format, uint32_t offset) {
  bound_.index_buffer = {std::move(buffer), format, offset};
  Apply(Binding::IndexBuffer, 0);
}

void Context::SetVertexShader(std::shared_ptr<VertexShader> shader) {
  bound_.vertex_shader = std::move(shader);
  Apply(Binding::VertexShader, 0);
}

void Context::SetPixelShader(std::shared_ptr<PixelShader> shader) {
  bound_.pixel_shader = std::move(shader);
  Apply(Binding::PixelShader, 0);
}

bool Context::SetVSConstantBuffer(uint32_t slot, std::shared_ptr<Buffer> buffer) {
  if (!store(bound_.vs_constant_buffers, slot, std::move(buffer))) return false;
  Apply(Binding::VSConstantBuffer, slot);
  return true;
}

bool Context::SetPSConstantBuffer(uint32_t slot, std::shared_ptr<Buffer> buffer) {
  if (!store(bound_.ps_constant_buffers, slot, std::move(buffer))) return false;
  Apply(Binding::PSConstantBuffer, slot);
  return true;
}

bool Context::SetPSShaderResource(uint32_t slot, std::shared_ptr<ShaderResourceView> view) {
  if (!store(bound_.ps_resources, slot, std::move(view))) return false;
  Apply(Binding::PSShaderResource, slot);
  return true;
}

bool Context::SetPSSampler(uint32_t slot, std::shared_ptr<SamplerState> sampler) {
  if (!store(bound_.ps_samplers, slot, std::move(sampler))) return false;
  Apply(Binding::PSSampler, slot);
  return true;
}

void Context::SetRasterizerState(std::shared_ptr<RasterizerState> state) {
  bound_.rasterizer = std::move(state);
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

void Context::SetBlendState(std::shared_ptr<BlendState> state, const std::array<float, 4>* blend_factor,
                            uint32_t sample_mask) {
  bound_.blend = std::move(state);
  bound_.blend_factor = blend_factor ? *blend_factor : std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f};
  bound_.sample_mask = sample_mask;
  Apply(Binding::Blend, 0);
}

void Context::SetDepthStencilState(std::shared_ptr<DepthStencilState> state, uint32_t stencil_ref) {
  bound_.depth_stencil = std::move(state);
  bound_.stencil_ref = stencil_ref;
  Apply(Binding::DepthStencil, 0);
}

void Context::SetRenderTargets(std::shared_ptr<RenderTargetView> target,
                               std::shared_ptr<DepthStencilView> depth) {
  bound_.render_target = std::move(target);
  bound_.depth_stencil_view = std::move(depth);
  Apply(Binding::RenderTargets, 0);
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
