#include "platform/gpu/recording/recording_device.h"

#include "platform/gpu/validation.h"

#include <cstring>
#include <sstream>

namespace vemra::gpu {

std::string CallLog::Name(const void* object, const char* kind) {
  std::string name = std::string(kind) + "#" + std::to_string(nextNumber_++);
  names_[object] = name;
  return name;
}

std::string CallLog::NameOf(const void* object) const {
  if (object == nullptr) return "null";
  auto it = names_.find(object);
  return it == names_.end() ? "unknown" : it->second;
}

namespace {

const char* MapTypeName(MapType type) {
  switch (type) {
    case MapType::Read: return "Read";
    case MapType::WriteDiscard: return "WriteDiscard";
    case MapType::WriteNoOverwrite: return "WriteNoOverwrite";
  }
  return "?";
}

class RecordingBuffer : public Buffer {
 public:
  RecordingBuffer(const BufferDesc& desc, const void* data) : Buffer(desc), contents(desc.byteWidth) {
    if (data) std::memcpy(contents.data(), data, desc.byteWidth);
  }
  std::vector<uint8_t> contents;
  bool mapped = false;
};

// Mip 0 is kept (tightly packed); the other levels are only validated.
class RecordingTexture : public Texture2D {
 public:
  RecordingTexture(const Texture2DDesc& desc, const SubresourceData* mips)
      : Texture2D(desc), contents(RowBytes() * FormatRowCount(desc.format, desc.height)) {
    if (mips) Store(mips[0]);
  }
  uint32_t RowBytes() const { return FormatRowBytes(desc_.format, desc_.width); }
  void Store(const SubresourceData& data) {
    const uint32_t row = RowBytes();
    const uint32_t pitch = data.rowPitch ? data.rowPitch : row;
    CopyRows(contents.data(), row, static_cast<const uint8_t*>(data.data), pitch, row,
             FormatRowCount(desc_.format, desc_.height));
  }
  std::vector<uint8_t> contents;
  bool mapped = false;
};

class RecordingDevice : public Device {
 public:
  explicit RecordingDevice(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  std::shared_ptr<Buffer> CreateBuffer(const BufferDesc& desc, const void* initialData) override {
    if (!Check("CreateBuffer", ValidateBuffer(desc, initialData))) return nullptr;
    return Made("CreateBuffer", "buffer", std::make_shared<RecordingBuffer>(desc, initialData));
  }
  std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc& desc,
                                             const SubresourceData* mips) override {
    Texture2DDesc resolved = desc;
    if (!Check("CreateTexture2D", ValidateTexture(resolved, mips))) return nullptr;
    return Made("CreateTexture2D", "texture", std::make_shared<RecordingTexture>(resolved, mips));
  }
  std::shared_ptr<ShaderResourceView> CreateShaderResourceView(const std::shared_ptr<Texture2D>& texture,
                                                               const ShaderResourceViewDesc& desc) override {
    ShaderResourceViewDesc resolved = desc;
    if (!Check("CreateShaderResourceView",
               texture ? ValidateShaderResourceView(texture->Desc(), resolved) : "no texture"))
      return nullptr;
    return Made("CreateShaderResourceView", "srv", std::make_shared<ShaderResourceView>(texture, resolved));
  }
  std::shared_ptr<RenderTargetView> CreateRenderTargetView(
      const std::shared_ptr<Texture2D>& texture) override {
    if (!Check("CreateRenderTargetView", texture ? ValidateRenderTargetView(texture->Desc()) : "no texture"))
      return nullptr;
    return Made("CreateRenderTargetView", "rtv", std::make_shared<RenderTargetView>(texture));
  }
  std::shared_ptr<DepthStencilView> CreateDepthStencilView(
      const std::shared_ptr<Texture2D>& texture) override {
    if (!Check("CreateDepthStencilView", texture ? ValidateDepthStencilView(texture->Desc()) : "no texture"))
      return nullptr;
    return Made("CreateDepthStencilView", "dsv", std::make_shared<DepthStencilView>(texture));
  }
  std::shared_ptr<BlendState> CreateBlendState(const BlendDesc& desc) override {
    return Made("CreateBlendState", "blend", std::make_shared<BlendState>(desc));
  }
  std::shared_ptr<RasterizerState> CreateRasterizerState(const RasterizerDesc& desc) override {
    return Made("CreateRasterizerState", "rasterizer", std::make_shared<RasterizerState>(desc));
  }
  std::shared_ptr<DepthStencilState> CreateDepthStencilState(const DepthStencilDesc& desc) override {
    return Made("CreateDepthStencilState", "depthstencil", std::make_shared<DepthStencilState>(desc));
  }
  std::shared_ptr<SamplerState> CreateSamplerState(const SamplerDesc& desc) override {
    return Made("CreateSamplerState", "sampler", std::make_shared<SamplerState>(desc));
  }
  std::shared_ptr<VertexShader> CreateVertexShader(const VertexShaderDesc& desc) override {
    std::string error = ValidateShaderSlots(desc.constantBuffers, kMaxConstantBuffers, "constant buffer");
    if (error.empty() && desc.source.empty()) error = "empty shader source";
    if (!Check("CreateVertexShader", error)) return nullptr;
    return Made("CreateVertexShader", "vs", std::make_shared<VertexShader>(desc));
  }
  std::shared_ptr<PixelShader> CreatePixelShader(const PixelShaderDesc& desc) override {
    std::string error = ValidateShaderSlots(desc.constantBuffers, kMaxConstantBuffers, "constant buffer");
    if (error.empty()) error = ValidateShaderSlots(desc.textures, kMaxShaderResources, "texture");
    if (error.empty() && desc.source.empty()) error = "empty shader source";
    if (!Check("CreatePixelShader", error)) return nullptr;
    return Made("CreatePixelShader", "ps", std::make_shared<PixelShader>(desc));
  }
  std::shared_ptr<InputLayout> CreateInputLayout(const std::vector<InputElement>& elements,
                                                 const VertexShader& shader) override {
    if (!Check("CreateInputLayout", MatchInputLayout(elements, shader.Desc().inputs, nullptr)))
      return nullptr;
    return Made("CreateInputLayout", "layout", std::make_shared<InputLayout>(elements, shader.Desc().inputs));
  }
  bool SupportsFormat(Format format, uint32_t bindFlags) const override {
    Texture2DDesc probe{.width = 4, .height = 4, .format = format, .bindFlags = bindFlags};
    return ValidateTexture(probe, nullptr).empty();
  }
  bool MakeCurrentOnThisThread() override { return true; }
  void ReleaseFromThisThread() override {}

 private:
  bool Check(const char* call, const std::string& error) {
    SetLastError(error);
    if (!error.empty()) log_->Add(std::string(call) + " failed: " + error);
    return error.empty();
  }
  template <class T>
  std::shared_ptr<T> Made(const char* call, const char* kind, std::shared_ptr<T> object) {
    log_->Add(std::string(call) + " " + log_->Name(object.get(), kind));
    return object;
  }

  std::shared_ptr<CallLog> log_;
};

class RecordingContext : public Context {
 public:
  explicit RecordingContext(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

  void Draw(uint32_t vertexCount, uint32_t startVertex) override {
    Log("Draw " + std::to_string(vertexCount) + " " + std::to_string(startVertex));
  }
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override {
    Log("DrawIndexed " + std::to_string(indexCount) + " " + std::to_string(startIndex) + " " +
        std::to_string(baseVertex));
  }
  void ClearRenderTargetView(RenderTargetView& target, const std::array<float, 4>& c) override {
    std::ostringstream line;
    line << "ClearRenderTargetView " << Name(&target) << " " << c[0] << " " << c[1] << " " << c[2] << " "
         << c[3];
    Log(line.str());
  }
  void ClearDepthStencilView(DepthStencilView& view, uint32_t flags, float depth, uint8_t stencil) override {
    std::ostringstream line;
    line << "ClearDepthStencilView " << Name(&view) << " flags=" << flags << " " << depth << " "
         << int(stencil);
    Log(line.str());
  }
  MappedSubresource Map(Buffer& buffer, MapType type) override {
    auto& b = static_cast<RecordingBuffer&>(buffer);
    if (!BeginMap(&buffer, b.mapped, b.Desc().usage, b.Desc().cpuAccess, type)) return {};
    if (type == MapType::WriteDiscard) std::fill(b.contents.begin(), b.contents.end(), uint8_t{0xCD});
    return {b.contents.data(), b.Desc().byteWidth};
  }
  void UnmapBuffer(Buffer& buffer, ByteRange) override {
    static_cast<RecordingBuffer&>(buffer).mapped = false;
    Log("Unmap " + Name(&buffer));
  }
  MappedSubresource Map(Texture2D& texture, MapType type) override {
    auto& t = static_cast<RecordingTexture&>(texture);
    if (!BeginMap(&texture, t.mapped, t.Desc().usage, t.Desc().cpuAccess, type)) return {};
    return {t.contents.data(), t.RowBytes()};
  }
  void UnmapTexture(Texture2D& texture) override {
    static_cast<RecordingTexture&>(texture).mapped = false;
    Log("Unmap " + Name(&texture));
  }
  bool UpdateTexture(Texture2D& texture, uint32_t mip, const SubresourceData& data) override {
    auto& t = static_cast<RecordingTexture&>(texture);
    const bool ok = t.Desc().usage == Usage::Default && mip < t.Desc().mipLevels && data.data != nullptr;
    Log("UpdateTexture " + Name(&texture) + " " + std::to_string(mip) + (ok ? "" : " failed"));
    if (ok && mip == 0) t.Store(data);
    return ok;
  }
  bool UpdateBuffer(Buffer& buffer, const void* data) override {
    auto& b = static_cast<RecordingBuffer&>(buffer);
    const bool ok = b.Desc().usage == Usage::Default && !b.mapped && data != nullptr;
    Log("UpdateBuffer " + Name(&buffer) + (ok ? "" : " failed"));
    if (ok) std::memcpy(b.contents.data(), data, b.contents.size());
    return ok;
  }
  bool CopyResource(Buffer& destination, Buffer& source) override {
    auto& d = static_cast<RecordingBuffer&>(destination);
    auto& s = static_cast<RecordingBuffer&>(source);
    const bool ok = d.Desc().byteWidth == s.Desc().byteWidth && d.Desc().usage != Usage::Immutable;
    Log("CopyResource " + Name(&destination) + " " + Name(&source) + (ok ? "" : " failed"));
    if (ok) d.contents = s.contents;
    return ok;
  }
  bool CopyResource(Texture2D& destination, Texture2D& source) override {
    auto& d = static_cast<RecordingTexture&>(destination);
    auto& s = static_cast<RecordingTexture&>(source);
    const bool ok = ValidateCopy(d, s).empty();
    Log("CopyResource " + Name(&destination) + " " + Name(&source) + (ok ? "" : " failed"));
    if (ok) d.contents = s.contents;
    return ok;
  }

 protected:
  void Apply(Binding binding, uint32_t slot) override {
    const std::string n = std::to_string(slot);
    switch (binding) {
      case Binding::InputLayout: Log("SetInputLayout " + Name(bound_.inputLayout.get())); break;
      case Binding::Topology: Log("SetPrimitiveTopology " + std::to_string(int(bound_.topology))); break;
      case Binding::VertexBuffer: {
        const auto& vb = bound_.vertexBuffers[slot];
        Log("SetVertexBuffer " + n + " " + Name(vb.buffer.get()) + " stride=" + std::to_string(vb.stride) +
            " offset=" + std::to_string(vb.offset));
        break;
      }
      case Binding::IndexBuffer:
        Log("SetIndexBuffer " + Name(bound_.indexBuffer.buffer.get()) +
            " offset=" + std::to_string(bound_.indexBuffer.offset));
        break;
      case Binding::VertexShader: Log("SetVertexShader " + Name(bound_.vertexShader.get())); break;
      case Binding::PixelShader: Log("SetPixelShader " + Name(bound_.pixelShader.get())); break;
      case Binding::VSConstantBuffer:
        Log("SetVSConstantBuffer " + n + " " + Name(bound_.vsConstantBuffers[slot].get()));
        break;
      case Binding::PSConstantBuffer:
        Log("SetPSConstantBuffer " + n + " " + Name(bound_.psConstantBuffers[slot].get()));
        break;
      case Binding::PSShaderResource:
        Log("SetPSShaderResource " + n + " " + Name(bound_.psResources[slot].get()));
        break;
      case Binding::PSSampler: Log("SetPSSampler " + n + " " + Name(bound_.psSamplers[slot].get())); break;
      case Binding::Rasterizer: Log("SetRasterizerState " + Name(bound_.rasterizer.get())); break;
      case Binding::Viewport: {
        std::ostringstream line;
        const Viewport& v = bound_.viewport;
        line << "SetViewport " << v.topLeftX << " " << v.topLeftY << " " << v.width << " " << v.height << " "
             << v.minDepth << " " << v.maxDepth;
        Log(line.str());
        break;
      }
      case Binding::Scissor: {
        const Rect& r = bound_.scissor;
        Log("SetScissorRect " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
            std::to_string(r.right) + " " + std::to_string(r.bottom));
        break;
      }
      case Binding::Blend: Log("SetBlendState " + Name(bound_.blend.get())); break;
      case Binding::DepthStencil:
        Log("SetDepthStencilState " + Name(bound_.depthStencil.get()) +
            " ref=" + std::to_string(bound_.stencilRef));
        break;
      case Binding::RenderTargets:
        Log("SetRenderTargets " + Name(bound_.renderTarget.get()) + " " +
            Name(bound_.depthStencilView.get()));
        break;
    }
  }

 private:
  // Logs the map and marks the resource mapped; false when it cannot be mapped so.
  bool BeginMap(const void* object, bool& mapped, Usage usage, uint32_t cpuAccess, MapType type) {
    const std::string error = mapped ? "already mapped" : ValidateMap(usage, cpuAccess, type);
    Log("Map " + Name(object) + " " + MapTypeName(type) + (error.empty() ? "" : " failed: " + error));
    if (!error.empty()) return false;
    mapped = true;
    return true;
  }
  std::string Name(const void* object) const { return log_->NameOf(object); }
  void Log(std::string line) { log_->Add(std::move(line)); }

  std::shared_ptr<CallLog> log_;
};

class RecordingSwapChain : public SwapChain {
 public:
  RecordingSwapChain(const SwapChainDesc& desc, std::shared_ptr<CallLog> log, std::shared_ptr<Device> device)
      : log_(std::move(log)), device_(std::move(device)) {
    desc_ = desc;
    MakeBuffer();
  }
  std::shared_ptr<Texture2D> GetBuffer() override { return buffer_; }
  bool Present(uint32_t syncInterval) override {
    log_->Add("Present " + std::to_string(syncInterval));
    return true;
  }
  bool ResizeBuffers(uint32_t width, uint32_t height) override {
    log_->Add("ResizeBuffers " + std::to_string(width) + " " + std::to_string(height));
    if (width == 0 || height == 0) return false;
    desc_.width = width;
    desc_.height = height;
    MakeBuffer();
    return true;
  }
  bool SetFullscreenState(bool fullscreen) override {
    log_->Add(std::string("SetFullscreenState ") + (fullscreen ? "1" : "0"));
    desc_.windowed = !fullscreen;
    return true;
  }
  bool GetFullscreenState() const override { return !desc_.windowed; }

 private:
  void MakeBuffer() {
    buffer_ = device_->CreateTexture2D({.width = desc_.width,
                                        .height = desc_.height,
                                        .format = desc_.format,
                                        .bindFlags = BindRenderTarget | BindShaderResource},
                                       nullptr);
  }
  std::shared_ptr<CallLog> log_;
  std::shared_ptr<Device> device_;
  std::shared_ptr<Texture2D> buffer_;
};

}  // namespace

RecordingDeviceSet CreateRecordingDeviceSet(const SwapChainDesc& desc) {
  RecordingDeviceSet set;
  if (desc.width == 0 || desc.height == 0) return set;
  set.log = std::make_shared<CallLog>();
  set.device = std::make_shared<RecordingDevice>(set.log);
  set.context = std::make_shared<RecordingContext>(set.log);
  set.swapChain = std::make_shared<RecordingSwapChain>(desc, set.log, set.device);
  return set;
}

const std::vector<uint8_t>& RecordedContents(const Buffer& buffer) {
  return static_cast<const RecordingBuffer&>(buffer).contents;
}

}  // namespace vemra::gpu
