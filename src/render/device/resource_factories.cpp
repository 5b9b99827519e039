#include "render/device/resource_factories.h"

#include "render/device/d3d11_graphics.h"
#include "render/device/pooled_object.h"

#include <cstring>
#include <vector>

namespace Brel {

const char* InputSemanticName(std::uint8_t code) {
  static constexpr const char* kNames[] = {"POSITION", "COLOR",       "NORMAL",       "TANGENT", "BINORMAL",
                                           "PSIZE",    "BLENDWEIGHT", "BLENDINDICES", "TEXCOORD"};
  return code < std::size(kNames) ? kNames[code] : nullptr;
}

namespace D3D11Graphics {

namespace {

// With data: immutable; without: dynamic, CPU-writable.
std::shared_ptr<gpu::Buffer> MakeBuffer(std::uint32_t bytes, std::uint32_t bind, const void* data) {
  gpu::BufferDesc desc{.byteWidth = bytes, .bindFlags = bind};
  desc.usage = data ? gpu::Usage::Immutable : gpu::Usage::Dynamic;
  desc.cpuAccess = data ? gpu::CpuAccessNone : gpu::CpuAccessWrite;
  return GetDevice().CreateBuffer(desc, data);
}

template <class Wrapper>
std::shared_ptr<Wrapper> WrapBuffer(std::shared_ptr<gpu::Buffer> buffer) {
  if (!buffer) return nullptr;
  auto wrapper = MakePooled<Wrapper>();
  wrapper->buffer = std::move(buffer);
  return wrapper;
}

bool FormatOfCode(std::uint8_t code, gpu::Format& format) {
  switch (code) {
    case 0: format = gpu::Format::R32_Float; return true;
    case 1: format = gpu::Format::R32G32_Float; return true;
    case 2: format = gpu::Format::R32G32B32_Float; return true;
    case 3: format = gpu::Format::R32G32B32A32_Float; return true;
    case 4:
    case 5:
    case 6: format = gpu::Format::R8G8B8A8_UNorm; return true;
    case 7: format = gpu::Format::R8G8B8A8_UInt; return true;
    default: return false;
  }
}

}  // namespace

std::shared_ptr<D3D11RenderTarget> CreateRenderTarget(std::uint32_t width, std::uint32_t height) {
  gpu::Device& device = GetDevice();
  const gpu::Texture2DDesc desc{.width = width,
                                .height = height,
                                .mipLevels = 1,
                                .format = gpu::Format::R8G8B8A8_UNorm,
                                .usage = gpu::Usage::Default,
                                .bindFlags = gpu::BindRenderTarget | gpu::BindShaderResource,
                                .cpuAccess = gpu::CpuAccessNone};
  auto texture = device.CreateTexture2D(desc, nullptr);
  if (!texture) return nullptr;
  auto rtv = device.CreateRenderTargetView(texture);
  if (!rtv) return nullptr;
  auto view = device.CreateShaderResourceView(texture, {.mostDetailedMip = 0, .mipLevels = 1});
  if (!view) return nullptr;
  auto target = MakePooled<D3D11RenderTarget>();
  target->texture = std::move(texture);
  target->view = std::move(view);
  target->rtv = std::move(rtv);
  target->width = target->imageWidth = static_cast<std::uint16_t>(width);
  target->height = target->imageHeight = static_cast<std::uint16_t>(height);
  // Without a depth-stencil of its size a larger target would be drawn only where the shared one
  // reaches. A failed one leaves the shared one in use.
  const D3D11DepthStencil* shared = State().depthStencil.get();
  if (shared != nullptr && (width > shared->width || height > shared->height))
    target->depthStencil = CreateDepthStencil(width, height);
  return target;
}

std::shared_ptr<D3D11VertexBuffer> CreateVertexBuffer(std::uint32_t bytes, std::uint32_t stride,
                                                      const void* data) {
  auto buffer = WrapBuffer<D3D11VertexBuffer>(MakeBuffer(bytes, gpu::BindVertexBuffer, data));
  if (buffer) buffer->stride = stride;
  return buffer;
}

std::shared_ptr<D3D11IndexBuffer> CreateIndexBuffer(std::uint32_t bytes, const void* data) {
  return WrapBuffer<D3D11IndexBuffer>(MakeBuffer(bytes, gpu::BindIndexBuffer, data));
}

std::shared_ptr<D3D11ConstantBuffer> CreateConstantBuffer(std::uint32_t bytes, const void* data) {
  return WrapBuffer<D3D11ConstantBuffer>(MakeBuffer(bytes, gpu::BindConstantBuffer, data));
}

std::shared_ptr<D3D11VertexShader> CreateVertexShader(const gpu::VertexShaderDesc& desc) {
  auto shader = GetDevice().CreateVertexShader(desc);
  if (!shader) return nullptr;
  auto wrapper = MakePooled<D3D11VertexShader>();
  wrapper->shader = std::move(shader);
  return wrapper;
}

std::shared_ptr<D3D11PixelShader> CreatePixelShader(const gpu::PixelShaderDesc& desc) {
  auto shader = GetDevice().CreatePixelShader(desc);
  if (!shader) return nullptr;
  auto wrapper = MakePooled<D3D11PixelShader>();
  wrapper->shader = std::move(shader);
  return wrapper;
}

std::shared_ptr<D3D11InputLayout> CreateInputLayout(const InputElementRecord* table, std::uint32_t count,
                                                    const D3D11VertexShader& shader) {
  auto result = MakePooled<D3D11InputLayout>();
  if (!shader.shader || count > kMaxInputElements || (count > 0 && table == nullptr)) return result;
  const std::vector<gpu::ShaderInput>& signature = shader.shader->Desc().inputs;
  if (signature.size() != count) return result;

  std::vector<gpu::InputElement> elements;
  elements.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const InputElementRecord& record = table[i];
    const char* semantic = InputSemanticName(record.semantic);
    gpu::Format format;
    if (semantic == nullptr || !FormatOfCode(record.format, format)) return result;
    if (signature[i].semantic != semantic) return result;
    elements.push_back({semantic, record.semanticIndex, format, record.slot, record.offset});
  }
  result->layout = GetDevice().CreateInputLayout(elements, *shader.shader);
  return result;
}

}  // namespace D3D11Graphics
}  // namespace Brel
