#pragma once

// The device of a threaded set. Textures and immutable buffers are made on the calling thread, as the
// backend allows; everything else is made on the render thread while the caller waits, and LastError
// reports there what the backend said. Whatever is made comes back as a stand-in (threaded_objects.h).

#include "platform/gpu/device.h"
#include "platform/gpu/threaded/render_thread.h"

#include <memory>

namespace vemra::gpu::threaded {

class ThreadedDevice : public Device {
 public:
  explicit ThreadedDevice(std::shared_ptr<RenderThread> thread) : thread_(std::move(thread)) {}

  std::shared_ptr<Buffer> CreateBuffer(const BufferDesc& desc, const void* initialData) override;
  std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc& desc,
                                             const SubresourceData* initialMips) override;
  std::shared_ptr<ShaderResourceView> CreateShaderResourceView(const std::shared_ptr<Texture2D>& texture,
                                                               const ShaderResourceViewDesc& desc) override;
  std::shared_ptr<RenderTargetView> CreateRenderTargetView(
      const std::shared_ptr<Texture2D>& texture) override;
  std::shared_ptr<DepthStencilView> CreateDepthStencilView(
      const std::shared_ptr<Texture2D>& texture) override;
  std::shared_ptr<BlendState> CreateBlendState(const BlendDesc& desc) override;
  std::shared_ptr<RasterizerState> CreateRasterizerState(const RasterizerDesc& desc) override;
  std::shared_ptr<DepthStencilState> CreateDepthStencilState(const DepthStencilDesc& desc) override;
  std::shared_ptr<SamplerState> CreateSamplerState(const SamplerDesc& desc) override;
  std::shared_ptr<VertexShader> CreateVertexShader(const VertexShaderDesc& desc) override;
  std::shared_ptr<PixelShader> CreatePixelShader(const PixelShaderDesc& desc) override;
  std::shared_ptr<InputLayout> CreateInputLayout(const std::vector<InputElement>& elements,
                                                 const VertexShader& shader) override;
  bool SupportsFormat(Format format, uint32_t bindFlags) const override;

  // The render thread holds the backend's context for its whole life.
  bool MakeCurrentOnThisThread() override { return true; }
  void ReleaseFromThisThread() override {}

 private:
  // Runs `make` on the render thread and brings its LastError back to this thread.
  template <class Make>
  auto OnRenderThread(Make&& make) -> decltype(make());
  // A stand-in of `ProxyType` for `backend`, or null when there is none.
  template <class ProxyType, class Base, class... BaseArgs>
  std::shared_ptr<Base> Wrap(std::shared_ptr<Base> backend, BaseArgs&&... baseArgs);

  std::shared_ptr<RenderThread> thread_;
};

}  // namespace vemra::gpu::threaded
