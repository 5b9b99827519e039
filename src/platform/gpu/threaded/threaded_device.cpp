#include "platform/gpu/threaded/threaded_device.h"

#include "platform/gpu/threaded/threaded_objects.h"

#include <cstring>

namespace vemra::gpu::threaded {

template <class Make>
auto ThreadedDevice::OnRenderThread(Make&& make) -> decltype(make()) {
  decltype(make()) result;
  std::string error;
  thread_->CallAside([&] {
    result = make();
    error = LastError();
  });
  SetLastError(std::move(error));
  return result;
}

template <class ProxyType, class Base, class... BaseArgs>
std::shared_ptr<Base> ThreadedDevice::Wrap(std::shared_ptr<Base> backend, BaseArgs&&... baseArgs) {
  if (!backend) return nullptr;
  return std::make_shared<ProxyType>(std::move(backend), thread_->Releases(),
                                     std::forward<BaseArgs>(baseArgs)...);
}

std::shared_ptr<Buffer> ThreadedDevice::CreateBuffer(const BufferDesc& desc, const void* initialData) {
  Device& backend = thread_->BackendDevice();
  auto made = desc.usage == Usage::Immutable
                  ? backend.CreateBuffer(desc, initialData)
                  : OnRenderThread([&] { return backend.CreateBuffer(desc, initialData); });
  if (!made) return nullptr;
  auto buffer = std::make_shared<ProxyBuffer>(made, thread_->Releases(), made->Desc());
  if (desc.usage == Usage::Dynamic) {
    buffer->map.bytes.assign(desc.byteWidth, 0);
    if (initialData) std::memcpy(buffer->map.bytes.data(), initialData, desc.byteWidth);
  }
  return buffer;
}

std::shared_ptr<Texture2D> ThreadedDevice::CreateTexture2D(const Texture2DDesc& desc,
                                                           const SubresourceData* initialMips) {
  auto made = thread_->BackendDevice().CreateTexture2D(desc, initialMips);
  if (!made) return nullptr;
  const Texture2DDesc& resolved = made->Desc();
  auto texture = std::make_shared<ProxyTexture>(made, thread_->Releases(), resolved);
  if (resolved.usage == Usage::Dynamic) {
    // Starts as the backend's copy does: zeros, whatever the initial contents.
    texture->map.rowPitch = FormatRowBytes(resolved.format, resolved.width);
    texture->map.bytes.assign(
        size_t(texture->map.rowPitch) * FormatRowCount(resolved.format, resolved.height), 0);
  }
  return texture;
}

std::shared_ptr<ShaderResourceView> ThreadedDevice::CreateShaderResourceView(
    const std::shared_ptr<Texture2D>& texture, const ShaderResourceViewDesc& desc) {
  auto made = OnRenderThread(
      [&] { return thread_->BackendDevice().CreateShaderResourceView(BackendOf(texture), desc); });
  return made ? Wrap<Proxy<ShaderResourceView>>(made, texture, made->Desc()) : nullptr;
}

std::shared_ptr<RenderTargetView> ThreadedDevice::CreateRenderTargetView(
    const std::shared_ptr<Texture2D>& texture) {
  auto made =
      OnRenderThread([&] { return thread_->BackendDevice().CreateRenderTargetView(BackendOf(texture)); });
  return Wrap<Proxy<RenderTargetView>>(made, texture);
}

std::shared_ptr<DepthStencilView> ThreadedDevice::CreateDepthStencilView(
    const std::shared_ptr<Texture2D>& texture) {
  auto made =
      OnRenderThread([&] { return thread_->BackendDevice().CreateDepthStencilView(BackendOf(texture)); });
  return Wrap<Proxy<DepthStencilView>>(made, texture);
}

std::shared_ptr<BlendState> ThreadedDevice::CreateBlendState(const BlendDesc& desc) {
  return Wrap<Proxy<BlendState>>(
      OnRenderThread([&] { return thread_->BackendDevice().CreateBlendState(desc); }), desc);
}

std::shared_ptr<RasterizerState> ThreadedDevice::CreateRasterizerState(const RasterizerDesc& desc) {
  return Wrap<Proxy<RasterizerState>>(
      OnRenderThread([&] { return thread_->BackendDevice().CreateRasterizerState(desc); }), desc);
}

std::shared_ptr<DepthStencilState> ThreadedDevice::CreateDepthStencilState(const DepthStencilDesc& desc) {
  return Wrap<Proxy<DepthStencilState>>(
      OnRenderThread([&] { return thread_->BackendDevice().CreateDepthStencilState(desc); }), desc);
}

std::shared_ptr<SamplerState> ThreadedDevice::CreateSamplerState(const SamplerDesc& desc) {
  return Wrap<Proxy<SamplerState>>(
      OnRenderThread([&] { return thread_->BackendDevice().CreateSamplerState(desc); }), desc);
}

std::shared_ptr<VertexShader> ThreadedDevice::CreateVertexShader(const VertexShaderDesc& desc) {
  return Wrap<Proxy<VertexShader>>(
      OnRenderThread([&] { return thread_->BackendDevice().CreateVertexShader(desc); }), desc);
}

std::shared_ptr<PixelShader> ThreadedDevice::CreatePixelShader(const PixelShaderDesc& desc) {
  return Wrap<Proxy<PixelShader>>(
      OnRenderThread([&] { return thread_->BackendDevice().CreatePixelShader(desc); }), desc);
}

std::shared_ptr<InputLayout> ThreadedDevice::CreateInputLayout(const std::vector<InputElement>& elements,
                                                               const VertexShader& shader) {
  auto made =
      OnRenderThread([&] { return thread_->BackendDevice().CreateInputLayout(elements, BackendOf(shader)); });
  return made ? Wrap<Proxy<InputLayout>>(made, made->Elements(), made->Signature()) : nullptr;
}

bool ThreadedDevice::SupportsFormat(Format format, uint32_t bindFlags) const {
  bool supported = false;
  thread_->CallAside([&] { supported = thread_->BackendDevice().SupportsFormat(format, bindFlags); });
  return supported;
}

}  // namespace vemra::gpu::threaded
