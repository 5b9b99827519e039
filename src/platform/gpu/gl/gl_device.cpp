#include "platform/gpu/gl/gl_device.h"

#include "platform/gpu/gl/gl_shared.h"
#include "platform/gpu/validation.h"
#include "platform/window/window.h"

#include <cstring>

namespace vemra::gpu::gl {

namespace {

// Some thousands of triangles: fewer pieces leave the rasteriser idle longer, more make each frame
// pay the driver's wake-up of its rasteriser threads more often.
constexpr uint32_t kHandOverVertices = 12288;

// Mesa's software drivers name themselves in the renderer string.
bool RasterisesOnCpu() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 1), '\0');
  glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
  return log.c_str();
}

// Puts `prelude` after the source's own #version line, or adds "#version 330 core".
std::string WithPrelude(const std::string& source, const std::string& prelude, const std::string& epilogue) {
  std::string version = "#version 330 core\n";
  std::string body = source;
  const size_t start = source.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && source.compare(start, 8, "#version") == 0) {
    const size_t end = source.find('\n', start);
    version = source.substr(0, end == std::string::npos ? source.size() : end + 1);
    body = end == std::string::npos ? std::string() : source.substr(end + 1);
    return version + prelude + "#line 2\n" + body + epilogue;
  }
  return version + prelude + "#line 1\n" + body + epilogue;
}

// Without clip control, Direct3D clip space is converted after the shader's own main.
constexpr const char* kClipPrelude = "#define main vemra_shader_main\n";
constexpr const char* kClipEpilogue =
    "\n#undef main\n"
    "void main() {\n"
    "  vemra_shader_main();\n"
    "  gl_Position.y = -gl_Position.y;\n"
    "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
    "}\n";

}  // namespace

std::string VertexSourceForGl(const std::string& source, bool wrapClip) {
  return WithPrelude(source, wrapClip ? kClipPrelude : "", wrapClip ? kClipEpilogue : "");
}

std::string PixelSourceForGl(const std::string& source) { return WithPrelude(source, "", ""); }

namespace {

class GlDevice : public Device {
 public:
  explicit GlDevice(std::shared_ptr<GlShared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Buffer> CreateBuffer(const BufferDesc& desc, const void* initialData) override {
    if (!Check(ValidateBuffer(desc, initialData))) return nullptr;
    if (desc.usage == Usage::Immutable && !shared_->Context().IsCurrent()) {
      // Another thread (a background loader): keep the contents until the GL thread makes the buffer.
      auto buffer = std::make_shared<GlBuffer>(shared_, desc);
      const auto* bytes = static_cast<const uint8_t*>(initialData);
      buffer->pendingData.assign(bytes, bytes + desc.byteWidth);
      shared_->AddPendingBuffer(buffer);
      return buffer;
    }
    if (desc.usage != Usage::Staging && !OnGlThread()) return nullptr;
    auto buffer = std::make_shared<GlBuffer>(shared_, desc);
    // Staging and dynamic buffers keep a CPU copy (staging ones live only there).
    if (desc.usage == Usage::Staging || desc.usage == Usage::Dynamic) {
      buffer->memory.assign(desc.byteWidth, 0);
      if (initialData) std::memcpy(buffer->memory.data(), initialData, desc.byteWidth);
      if (desc.usage == Usage::Staging) return buffer;
      initialData = buffer->memory.data();
    }
    Prepare();
    glGenBuffers(1, &buffer->name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
    const GLenum usage = desc.usage == Usage::Dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    glBufferData(GL_COPY_WRITE_BUFFER, desc.byteWidth, initialData, usage);
    buffer->glSize = desc.byteWidth;
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return Finish(buffer);
  }

  std::shared_ptr<Texture2D> CreateTexture2D(const Texture2DDesc& desc,
                                             const SubresourceData* mips) override {
    Texture2DDesc resolved = desc;
    if (!Check(ValidateTexture(resolved, mips))) return nullptr;
    const GlFormat gl = LookUpFormat(resolved.format, shared_->Caps().s3tc);
    if (gl.internalFormat == 0) return Fail("format has no GL equivalent");
    auto texture = std::make_shared<GlTexture>(shared_, resolved, gl);
    if (resolved.usage == Usage::Staging || resolved.usage == Usage::Dynamic) {
      // Staging rows are 256-byte aligned, as Direct3D drivers commonly do, so that readers that
      // ignore the row pitch fail here too.
      const uint32_t rowBytes = FormatRowBytes(resolved.format, resolved.width);
      texture->rowPitch = resolved.usage == Usage::Staging ? (rowBytes + 255) / 256 * 256 : rowBytes;
      texture->memory.assign(size_t(texture->rowPitch) * FormatRowCount(resolved.format, resolved.height), 0);
      if (mips && resolved.usage == Usage::Staging) {
        CopyRows(texture->memory.data(), texture->rowPitch, static_cast<const uint8_t*>(mips[0].data),
                 mips[0].rowPitch ? mips[0].rowPitch : rowBytes, rowBytes,
                 FormatRowCount(resolved.format, resolved.height));
      }
      if (resolved.usage == Usage::Staging) return texture;
    }
    if (!shared_->Context().IsCurrent()) {
      // Another thread (a background loader): keep the contents until the GL thread makes the texture.
      if (mips) {
        for (uint32_t m = 0; m < resolved.mipLevels; ++m) {
          const uint32_t w = MipSize(resolved.width, m), h = MipSize(resolved.height, m);
          const uint32_t rowBytes = FormatRowBytes(resolved.format, w),
                         rows = FormatRowCount(resolved.format, h);
          auto& level = texture->pendingMips.emplace_back(size_t(rowBytes) * rows);
          CopyRows(level.data(), rowBytes, static_cast<const uint8_t*>(mips[m].data),
                   mips[m].rowPitch ? mips[m].rowPitch : rowBytes, rowBytes, rows);
        }
      }
      shared_->AddPendingTexture(texture);
      return texture;
    }
    Prepare();
    CreateTextureStorage(*texture, mips);
    return Finish(texture);
  }

  std::shared_ptr<ShaderResourceView> CreateShaderResourceView(const std::shared_ptr<Texture2D>& texture,
                                                               const ShaderResourceViewDesc& desc) override {
    ShaderResourceViewDesc resolved = desc;
    if (!Check(texture ? ValidateShaderResourceView(texture->Desc(), resolved) : "no texture"))
      return nullptr;
    return std::make_shared<ShaderResourceView>(texture, resolved);
  }
  std::shared_ptr<RenderTargetView> CreateRenderTargetView(
      const std::shared_ptr<Texture2D>& texture) override {
    if (!Check(texture ? ValidateRenderTargetView(texture->Desc()) : "no texture")) return nullptr;
    return std::make_shared<RenderTargetView>(texture);
  }
  std::shared_ptr<DepthStencilView> CreateDepthStencilView(
      const std::shared_ptr<Texture2D>& texture) override {
    if (!Check(texture ? ValidateDepthStencilView(texture->Desc()) : "no texture")) return nullptr;
    return std::make_shared<DepthStencilView>(texture);
  }
  std::shared_ptr<BlendState> CreateBlendState(const BlendDesc& desc) override {
    SetLastError({});
    return std::make_shared<BlendState>(desc);
  }
  std::shared_ptr<RasterizerState> CreateRasterizerState(const RasterizerDesc& desc) override {
    SetLastError({});
    return std::make_shared<RasterizerState>(desc);
  }
  std::shared_ptr<DepthStencilState> CreateDepthStencilState(const DepthStencilDesc& desc) override {
    SetLastError({});
    return std::make_shared<DepthStencilState>(desc);
  }

  std::shared_ptr<SamplerState> CreateSamplerState(const SamplerDesc& desc) override {
    if (!OnGlThread()) return nullptr;
    Prepare();
    GLuint name = 0;
    glGenSamplers(1, &name);
    ConfigureSampler(name, desc);
    return Finish(std::make_shared<GlSampler>(shared_, desc, name));
  }

  std::shared_ptr<VertexShader> CreateVertexShader(const VertexShaderDesc& desc) override {
    if (!Check(ValidateShaderSlots(desc.constantBuffers, kMaxConstantBuffers, "constant buffer")))
      return nullptr;
    for (const auto& input : desc.inputs)
      if (input.variable.empty()) return Fail("shader input " + input.semantic + " names no variable");
    const bool wrap = !shared_->Caps().clipControl;
    GLuint name = Compile(GL_VERTEX_SHADER, VertexSourceForGl(desc.source, wrap));
    if (name == 0) return nullptr;
    return Finish(std::make_shared<GlVertexShader>(shared_, desc, name));
  }

  std::shared_ptr<PixelShader> CreatePixelShader(const PixelShaderDesc& desc) override {
    std::string error = ValidateShaderSlots(desc.constantBuffers, kMaxConstantBuffers, "constant buffer");
    if (error.empty()) error = ValidateShaderSlots(desc.textures, kMaxShaderResources, "texture");
    if (!Check(error)) return nullptr;
    GLuint name = Compile(GL_FRAGMENT_SHADER, PixelSourceForGl(desc.source));
    if (name == 0) return nullptr;
    return Finish(std::make_shared<GlPixelShader>(shared_, desc, name));
  }

  std::shared_ptr<InputLayout> CreateInputLayout(const std::vector<InputElement>& elements,
                                                 const VertexShader& shader) override {
    if (!Check(MatchInputLayout(elements, shader.Desc().inputs, nullptr))) return nullptr;
    return std::make_shared<InputLayout>(elements, shader.Desc().inputs);
  }

  bool SupportsFormat(Format format, uint32_t bindFlags) const override {
    Texture2DDesc probe{.width = 4, .height = 4, .format = format, .bindFlags = bindFlags};
    return ValidateTexture(probe, nullptr).empty() &&
           LookUpFormat(format, shared_->Caps().s3tc).internalFormat != 0;
  }

  bool MakeCurrentOnThisThread() override { return shared_->Context().MakeCurrent(); }
  void ReleaseFromThisThread() override { shared_->Context().ReleaseCurrent(); }

 private:
  bool Check(const std::string& error) {
    SetLastError(error);
    return error.empty();
  }
  std::nullptr_t Fail(const std::string& error) {
    SetLastError(error);
    return nullptr;
  }
  bool OnGlThread() {
    if (shared_->Context().IsCurrent()) return true;
    SetLastError("the GL context is not current on this thread");
    return false;
  }
  void Prepare() {
    shared_->Flush();
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // GL errors during creation (out of memory, unsupported size) refuse the object.
  template <class T>
  std::shared_ptr<T> Finish(std::shared_ptr<T> object) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) return Fail("GL error " + std::to_string(error));
    return object;
  }
  GLuint Compile(GLenum stage, const std::string& source) {
    if (!OnGlThread()) return 0;
    Prepare();
    GLuint name = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(name, 1, &text, nullptr);
    glCompileShader(name);
    GLint ok = 0;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      SetLastError("shader compilation failed: " + ShaderLog(name));
      glDeleteShader(name);
      return 0;
    }
    SetLastError({});
    return name;
  }

  std::shared_ptr<GlShared> shared_;
};

class GlSwapChain : public SwapChain {
 public:
  GlSwapChain(std::shared_ptr<GlShared> shared, std::shared_ptr<Context> context,
              std::shared_ptr<Device> device, platform::Window& window, const SwapChainDesc& desc)
      : shared_(std::move(shared)),
        context_(std::move(context)),
        device_(std::move(device)),
        window_(window) {
    desc_ = desc;
    if (desc_.width == 0 || desc_.height == 0) {
      desc_.width = uint32_t(window.Width());
      desc_.height = uint32_t(window.Height());
    }
    auto texture = device_->CreateTexture2D({.width = desc_.width,
                                             .height = desc_.height,
                                             .format = desc_.format,
                                             .bindFlags = BindRenderTarget | BindShaderResource},
                                            nullptr);
    buffer_ = std::static_pointer_cast<GlTexture>(texture);
    if (buffer_) SetWindowBackBuffer(*context_, buffer_.get());
    if (!desc_.windowed) window_.SetFullscreen(true);
  }
  ~GlSwapChain() override {
    if (buffer_) SetWindowBackBuffer(*context_, nullptr);
  }
  bool Valid() const { return buffer_ != nullptr; }

  std::shared_ptr<Texture2D> GetBuffer() override { return buffer_; }

  bool Present(uint32_t syncInterval) override {
    if (int(syncInterval) != swapInterval_) {
      shared_->Context().SetSwapInterval(int(syncInterval));  // headless drivers may refuse; that is fine
      swapInterval_ = int(syncInterval);
    }
    int w = 0, h = 0;
    shared_->Context().DrawableSize(w, h);
    PresentBackBuffer(*context_, *buffer_, w, h, desc_.stretch);
    shared_->Context().SwapBuffers();
    return true;
  }

  bool ResizeBuffers(uint32_t width, uint32_t height) override {
    if (width == 0 || height == 0) {
      width = uint32_t(window_.Width());
      height = uint32_t(window_.Height());
    }
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    SubmitPendingDraws(*context_);  // they draw into the storage about to be replaced
    ForgetWindowPicture(*context_, *buffer_);
    buffer_->pendingClear = {};  // new storage starts undefined, as a clear made earlier left it
    buffer_->MutableDesc().width = width;
    buffer_->MutableDesc().height = height;
    glActiveTexture(kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, buffer_->name);
    UploadMip(*buffer_, 0, {}, true);
    glBindTexture(GL_TEXTURE_2D, 0);
    desc_.width = width;
    desc_.height = height;
    return true;
  }

  bool SetFullscreenState(bool fullscreen) override {
    if (!window_.SetFullscreen(fullscreen)) return false;
    desc_.windowed = !fullscreen;
    return true;
  }
  bool GetFullscreenState() const override { return !desc_.windowed; }

 private:
  std::shared_ptr<GlShared> shared_;
  std::shared_ptr<Context> context_;
  std::shared_ptr<Device> device_;
  platform::Window& window_;
  std::shared_ptr<GlTexture> buffer_;
  int swapInterval_ = -1;
};

}  // namespace

}  // namespace vemra::gpu::gl

namespace vemra::gpu {

DeviceSet CreateGlDeviceSet(platform::Window& window, const SwapChainDesc& desc,
                            const GlBackendOptions& options, std::string* error) {
  auto context = platform::GlContext::Create(window, error);
  if (!context) return {};
  gl::Capabilities caps;
  caps.clipControl = options.allowClipControl && epoxy_has_gl_extension("GL_ARB_clip_control");
  caps.s3tc = options.allowS3tc && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  caps.batchConstants = options.batchConstants;
  if (options.allowHandOverInPieces && gl::RasterisesOnCpu()) caps.handOverVertices = gl::kHandOverVertices;
  caps.drawIntoWindow = options.allowDrawIntoWindow && caps.clipControl;
  auto shared = std::make_shared<gl::GlShared>(std::move(context), caps);
  DeviceSet set;
  set.device = std::make_shared<gl::GlDevice>(shared);
  auto immediate = gl::MakeImmediateContext(shared);
  set.context = immediate;
  auto swapChain = std::make_shared<gl::GlSwapChain>(shared, immediate, set.device, window, desc);
  if (!swapChain->Valid()) {
    if (error) *error = "back buffer: " + set.device->LastError();
    return {};
  }
  set.swapChain = swapChain;
  return set;
}

}  // namespace vemra::gpu
