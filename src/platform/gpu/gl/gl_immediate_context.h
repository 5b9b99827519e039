#pragma once

// The immediate context of the GL backend. Its work is spread over files by concern:
//   gl_immediate_context.cpp  the core: binding state, drawing, clears, present
//   gl_held_draws.cpp         draws held back to reach GL as one (HeldDraws)
//   gl_transfers.cpp          maps, texture updates, copies, read-backs and buffer uploads
//   gl_program_cache.cpp      the programs of shader pairs (ProgramCache)
//   gl_translation.cpp        Direct3D enums and formats as GL values

#include "platform/gpu/gl/gl_frame_counter.h"
#include "platform/gpu/gl/gl_held_draws.h"
#include "platform/gpu/gl/gl_program_cache.h"
#include "platform/gpu/gl/gl_shared.h"

#include <array>
#include <memory>
#include <vector>

namespace vemra::gpu::gl {

class GlImmediateContext : public Context {
 public:
  explicit GlImmediateContext(std::shared_ptr<GlShared> shared);
  ~GlImmediateContext() override;

  // Core (gl_immediate_context.cpp).
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
  bool DrawQuad(const QuadDraw& quad) override;
  void ClearRenderTargetView(RenderTargetView& target, const std::array<float, 4>& color) override;
  void ClearDepthStencilView(DepthStencilView& view, uint32_t flags, float depth, uint8_t stencil) override;
  void SubmitPendingDraws();
  GlFrameCounters CurrentCounters() const { return frame_.Current(); }
  GlFrameCounters LastFrameCounters() const { return frame_.LastFrame(); }
  void Present(GlTexture& backBuffer, int windowWidth, int windowHeight, bool stretch);
  // The back buffer in the window (see "The back buffer in the window" in the .cpp).
  void SetWindowBackBuffer(GlTexture* backBuffer);
  void ForgetWindowPicture(GlTexture& texture);

  // Transfers (gl_transfers.cpp).
  MappedSubresource Map(Buffer& buffer, MapType type) override;
  MappedSubresource Map(Texture2D& texture, MapType type) override;
  bool UpdateTexture(Texture2D& texture, uint32_t mip, const SubresourceData& data) override;
  bool UpdateBuffer(Buffer& buffer, const void* data) override;
  bool CopyResource(Buffer& destination, Buffer& source) override;
  bool CopyResource(Texture2D& destination, Texture2D& source) override;

 protected:
  void Apply(Binding binding, uint32_t slot) override;
  void UnmapBuffer(Buffer& buffer, ByteRange written) override;
  void UnmapTexture(Texture2D& texture) override;

 private:
  // Where the vertices of one slot come from when attributes are pointed at them.
  struct SlotSource {
    GLuint buffer;  // 0: the inputs of the slot read (0, 0, 0, 1)
    uint32_t offset;
    uint32_t stride;
  };

  // The 4-byte texel GL stored for a clear colour, as the last read-back of a cleared texture found it.
  struct ClearedTexel {
    Format format = Format::Unknown;
    std::array<float, 4> rgba{};
    std::array<uint8_t, 4> bytes{};
  };

  // Core: construction.
  void CreateNullViewTexture();
  // Core: draws.
  void Flush();
  bool PrepareDraw();
  void PrepareVertexBuffers();
  void SyncUniformBuffers();
  bool MatchAttributes();
  template <class SourceOfSlot>
  void PointAttributes(const std::vector<AttributeSource>& attributes, SourceOfSlot sourceOfSlot);
  void PrepareSampledTextures();
  static void ApplyMipRange(GlTexture& texture, const ShaderResourceViewDesc& view);
  // Core: held-back draws (the rest is HeldDraws).
  bool JoinBatchTexture();
  // Core: fixed-function state.
  void BindUniformBuffer(uint32_t binding, const std::shared_ptr<Buffer>& buffer);
  void ApplyRasterizer();
  void ApplyBlend();
  void ApplyDepthStencil();
  void ApplyRenderTargets();
  void ApplyViewport();
  void ApplyScissorRect();
  void RestoreMasks();
  static void OpenAllMasks();
  // Core: the scratch framebuffer and clears waiting in textures.
  void AttachScratch(GLenum target, Texture2D* color, Texture2D* depth, uint32_t mip);
  void FinishScratch();
  bool DrawFramebufferHolds(Texture2D* color, Texture2D* depth) const;
  void MakePendingClear(GlTexture& texture);
  void MakeWaitingClear(GlTexture& texture);
  void MakeTargetClears();
  // Core: the back buffer in the window.
  void ChooseBackBufferHome();
  bool WindowCanTakeDraw() const;
  bool WindowShadesRight(int width, int height);
  void DrawIntoWindow();
  void TakePictureFromWindow();
  void LeaveWindow();

  // Transfers.
  void ReadBack(GlTexture& source, GlTexture& staging);
  static void FillRows(GlTexture& staging, const std::array<uint8_t, 4>& texel, uint32_t width,
                       uint32_t height);
  void Upload(GlTexture& texture, uint32_t mip, const SubresourceData& data);
  static void SyncBuffer(const std::shared_ptr<Buffer>& buffer, uint32_t minimum = 0);

  std::shared_ptr<GlShared> shared_;
  GLuint vao_ = 0, drawFbo_ = 0, scratchFbo_ = 0, defaultSampler_ = 0;
  GLuint nullViewTexture_ = 0;  // what a register without a view samples
  ProgramCache programs_;
  GLuint currentProgram_ = 0;
  bool programDirty_ = true;
  bool attributesDirty_ = true;
  bool layoutDirty_ = true;
  bool layoutMatched_ = false;
  bool readsDrawNumbering_ = false;
  bool readsWindowPosition_ = false;
  VertexInputs inputs_;  // what the bound layout feeds the bound vertex shader (MatchAttributes)
  HeldDraws held_;       // reads bound_, inputs_ and programs_
  bool framebufferComplete_ = false;
  bool windingMirrored_ = false;
  bool windowStoresBytes_ = false;
  ClearedTexel clearedTexel_;
  // The swap chain's back buffer; whether the window holds its picture (its texture is then stale, unless
  // a clear waits in it, which counts over both), and whether draws into it go into the window now.
  GlTexture* windowBackBuffer_ = nullptr;
  bool windowHoldsPicture_ = false;
  bool drawingIntoWindow_ = false;
  bool windowMatchesBytes_ = false;  // 8 bits in each of red, green, blue and alpha
  enum class WindowProbe { NotRun, Passed, Failed };
  WindowProbe windowProbe_ = WindowProbe::NotRun;
  size_t enabledAttributes_ = 0;
  // The buffer each uniform binding point holds (vertex registers, then pixel registers); held, so
  // that no new buffer at a dead one's address passes for it.
  std::array<std::shared_ptr<Buffer>, 2 * kMaxConstantBuffers> uniformBuffers_{};
  FrameCounter frame_;
};

}  // namespace vemra::gpu::gl
