#pragma once

// Internals of the GL backend shared by its device, context and swap chain.

#include "platform/gpu/device.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/gl/gl_translation.h"
#include "platform/window/gl_context.h"

#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vemra::gpu::gl {

struct Capabilities {
  bool clipControl = false;
  bool s3tc = false;
  bool batchConstants = true;  // held-back draws may differ in vertex constants (gl_device.h)
  // Vertices (or indices) a frame's draws hand to the driver before it is asked to start on them;
  // 0 leaves that to the driver. A rasteriser running on the CPU then works on a frame's first
  // pieces while the rest are set up, and a read of the target (the present's blit) waits only for
  // the last piece instead of the whole frame.
  uint32_t handOverVertices = 0;
  bool drawIntoWindow = false;  // GlBackendOptions::allowDrawIntoWindow, with clip control
};

class GlBuffer;
class GlTexture;

// The context plus the work other threads leave for the thread that holds it: GL names whose owners
// died there, and immutable buffers and textures made there (their GL storage is made and filled on the
// GL thread). Held by
// every GL object, so the context lives until the last object is gone.
class GlShared {
 public:
  GlShared(std::unique_ptr<platform::GlContext> context, const Capabilities& caps)
      : context_(std::move(context)), caps_(caps) {}
  ~GlShared();

  enum class Kind { Buffer, Texture, Sampler, Shader };
  void Release(Kind kind, GLuint name);
  void ForgetShader(uint64_t id);
  void AddPendingTexture(std::weak_ptr<GlTexture> texture);
  void AddPendingBuffer(std::weak_ptr<GlBuffer> buffer);
  // Deletes queued names and makes pending buffers and textures; runs on the GL thread. Returns ids of
  // shaders that died since.
  std::vector<uint64_t> Flush();

  platform::GlContext& Context() { return *context_; }
  const Capabilities& Caps() const { return caps_; }
  uint64_t NextShaderId() { return nextShaderId_++; }

 private:
  static void Delete(Kind kind, GLuint name);
  std::unique_ptr<platform::GlContext> context_;
  Capabilities caps_;
  std::mutex mutex_;
  std::vector<std::pair<Kind, GLuint>> pending_;
  std::vector<uint64_t> deadShaders_;
  std::vector<std::weak_ptr<GlTexture>> pendingTextures_;
  std::vector<std::weak_ptr<GlBuffer>> pendingBuffers_;
  // Set under mutex_ after work is queued and cleared under it before the queues are taken, so a flush
  // that sees it clear can skip the lock: anything queued meanwhile waits for the next flush.
  std::atomic<bool> workPending_ = false;
  std::atomic<uint64_t> nextShaderId_ = 1;
};

class GlBuffer : public Buffer {
 public:
  GlBuffer(std::shared_ptr<GlShared> shared, const BufferDesc& desc)
      : Buffer(desc), shared_(std::move(shared)) {}
  ~GlBuffer() override {
    if (name) shared_->Release(GlShared::Kind::Buffer, name);
  }
  // Staging buffers live in `memory` alone (name 0). Dynamic buffers keep their contents in `memory`
  // too, which maps hand out; the GL buffer's first `glSize` bytes equal it except for the bytes
  // [dirtyBegin, dirtyEnd) written since the last upload. After a discard (`orphan`) GL's storage
  // is replaced at that upload, so that draws still reading the old storage never hold it up, and
  // may shrink to the bytes written since (see GlImmediateContext::SyncBuffer).
  bool Shadowed() const { return name != 0 && !memory.empty(); }
  bool NeedsUpload() const { return dirtyEnd > dirtyBegin || orphan; }
  GLuint name = 0;
  std::vector<uint8_t> memory;
  uint32_t glSize = 0;
  uint32_t dirtyBegin = 0, dirtyEnd = 0;
  bool orphan = false;
  bool mapped = false;
  std::vector<uint8_t> pendingData;  // an immutable buffer made off the GL thread: its contents until then

 private:
  std::shared_ptr<GlShared> shared_;
};

class GlTexture : public Texture2D {
 public:
  GlTexture(std::shared_ptr<GlShared> shared, const Texture2DDesc& desc, const GlFormat& gl)
      : Texture2D(desc), glFormat(gl), shared_(std::move(shared)) {}
  ~GlTexture() override {
    if (name) shared_->Release(GlShared::Kind::Texture, name);
  }
  Texture2DDesc& MutableDesc() { return desc_; }
  GlFormat glFormat;
  GLuint name = 0;              // 0 for staging textures and until pending storage is made
  std::vector<uint8_t> memory;  // staging and dynamic textures: mip 0, rows `rowPitch` apart
  std::vector<std::vector<uint8_t>> pendingMips;  // made off the GL thread: tightly packed contents
  uint32_t rowPitch = 0;
  bool mapped = false;
  uint32_t baseLevel = 0, maxLevel = 0;  // as last set on the GL texture
  // Clears wait here until the texture is next drawn to, sampled, copied or presented: a frame that
  // only clears and presents then costs software drivers no pass over the texture. Mip 0 holds these
  // values in the aspects that are set; GL's storage holds the rest.
  struct PendingClear {
    bool color = false, depth = false, stencil = false;
    std::array<float, 4> rgba{};
    float depthValue = 1.0f;
    uint8_t stencilValue = 0;
    bool Any() const { return color || depth || stencil; }
  };
  PendingClear pendingClear;

 private:
  std::shared_ptr<GlShared> shared_;
};

// The GL name of a texture; 0 for none.
inline GLuint TextureName(const std::shared_ptr<Texture2D>& texture) {
  return texture ? static_cast<const GlTexture&>(*texture).name : 0;
}

class GlSampler : public SamplerState {
 public:
  GlSampler(std::shared_ptr<GlShared> shared, const SamplerDesc& desc, GLuint sampler)
      : SamplerState(desc), name(sampler), shared_(std::move(shared)) {}
  ~GlSampler() override { shared_->Release(GlShared::Kind::Sampler, name); }
  GLuint name;

 private:
  std::shared_ptr<GlShared> shared_;
};

// Compiled shader stage; programs are linked per vertex/pixel pair by the context.
template <class Base, class DescType>
class GlShader : public Base {
 public:
  GlShader(std::shared_ptr<GlShared> shared, const DescType& desc, GLuint shader)
      : Base(desc), name(shader), id(shared->NextShaderId()), shared_(std::move(shared)) {}
  ~GlShader() override {
    shared_->Release(GlShared::Kind::Shader, name);
    shared_->ForgetShader(id);
  }
  GLuint name;
  uint64_t id;

 private:
  std::shared_ptr<GlShared> shared_;
};
using GlVertexShader = GlShader<VertexShader, VertexShaderDesc>;
using GlPixelShader = GlShader<PixelShader, PixelShaderDesc>;

// Texture unit used for uploads, above the units shaders sample from.
inline constexpr GLenum kScratchTextureUnit = GL_TEXTURE0 + kMaxShaderResources;

void ConfigureSampler(GLuint sampler, const SamplerDesc& desc);

// Makes the GL texture of a non-staging GlTexture and fills it from `mips` (or leaves it undefined).
void CreateTextureStorage(GlTexture& texture, const SubresourceData* mips);

// Uploads one mip level (whole) of a GPU texture; the texture is bound to the scratch unit.
void UploadMip(GlTexture& texture, uint32_t mip, const SubresourceData& data, bool allocate);

// A vertex shader's source as GL compiles it: with a #version line and, when `wrapClip`, the clip-space
// conversion for drivers without clip control.
std::string VertexSourceForGl(const std::string& source, bool wrapClip);
// A pixel shader's source as GL compiles it.
std::string PixelSourceForGl(const std::string& source);

std::shared_ptr<Context> MakeImmediateContext(std::shared_ptr<GlShared> shared);
// Issues the draws the context `context` (one MakeImmediateContext made) still holds back.
void SubmitPendingDraws(Context& context);
// Names the swap chain's back buffer to the context (null: none), which may then draw it in the window.
void SetWindowBackBuffer(Context& context, GlTexture* backBuffer);
// Tells the context that the back buffer's texture is about to be replaced whole (a resize).
void ForgetWindowPicture(Context& context, GlTexture& backBuffer);
// Lets the swap chain blit through the context's scratch framebuffer and restore its bindings;
// `context` is the one MakeImmediateContext made.
void PresentBackBuffer(Context& context, GlTexture& backBuffer, int windowWidth, int windowHeight,
                       bool stretch);

}  // namespace vemra::gpu::gl
