#pragma once

// The immediate context of the GL backend. Its work is spread over files by concern:
//   gl_immediate_context.cpp  the core: binding state, drawing, held-back draws, clears, present
//   gl_transfers.cpp          maps, texture updates, copies, read-backs and buffer uploads
//   gl_program_cache.cpp      the programs of shader pairs (ProgramCache)
//   gl_translation.cpp        Direct3D enums and formats as GL values

#include "platform/gpu/gl/gl_draw_batch.h"
#include "platform/gpu/gl/gl_frame_counter.h"
#include "platform/gpu/gl/gl_program_cache.h"
#include "platform/gpu/gl/gl_shared.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace vemra::gpu::gl {

class GlImmediateContext : public Context {
 public:
  // Below this many vertices a batch's streams are copied into GL at submit; from it on they are
  // written into mapped buffers, as one upload of a small batch costs less than a map.
  static constexpr uint32_t kBatchVerticesWrittenIntoGl = 2048;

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
  // A GL buffer that carries batches; it keeps its storage, which only grows.
  struct StreamBuffer {
    GLuint name = 0;
    size_t capacity = 0;
    bool mapped = false;  // the pending batch writes its stream there (WriteBatchIntoGl)
  };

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

  // Core: draws.
  void Flush();
  bool PrepareDraw();
  void PrepareVertexBuffers();
  void SyncUniformBuffers();
  bool MatchAttributes();
  template <class SourceOfSlot>
  void PointAttributes(const std::vector<AttributeSource>& attributes, SourceOfSlot sourceOfSlot);
  void PrepareSampledTextures();
  // Core: held-back draws.
  bool FindCpuVertices(uint32_t count, uint32_t start, std::array<const uint8_t*, kMaxVertexBuffers>& sources,
                       std::array<uint32_t, kMaxVertexBuffers>& strides) const;
  bool StartBatch(uint32_t count, uint32_t start);
  void StartBlocks();
  bool StartClipSpace(const GlBuffer& constants);
  bool JoinBatchTexture();
  void BindBatchTextures();
  static void ApplyMipRange(GlTexture& texture, const ShaderResourceViewDesc& view);
  const uint8_t* BatchConstants() const;
  bool CarriesConstantsOf(const GlBuffer& buffer, MapType type) const;
  void BeginBlockDraw();
  void EndBlockDraw();
  bool JoinBatch(uint32_t count, uint32_t start);
  bool JoinQuad(const QuadDraw& quad);
  bool QuadBuffersJoin(const std::shared_ptr<Buffer>& constantsRef,
                       const std::shared_ptr<Buffer>& verticesRef);
  void AddToBatch(const std::array<const uint8_t*, kMaxVertexBuffers>& sources, uint32_t count,
                  const uint8_t* constants);
  void WriteLargeBatchIntoGl() {
    if (batch_.VertexCount() >= writeIntoGlFrom_) WriteBatchIntoGl();
  }
  void WriteBatchIntoGl();
  void UploadBatchStreams();
  void BindQuadIndices(uint32_t quads);
  void DrawQuadList(uint32_t quads);
  template <class T>
  static void UploadStream(GLenum target, StreamBuffer& stream, std::span<const T> data);
  // Core: fixed-function state.
  void BindUniformBuffer(uint32_t binding, const std::shared_ptr<Buffer>& buffer);
  void ApplyRasterizer();
  void ApplyBlend();
  void ApplyDepthStencil();
  void ApplyRenderTargets();
  void ApplyScissorRect();
  void RestoreMasks();
  static void OpenAllMasks();
  // Core: the scratch framebuffer and clears waiting in textures.
  void AttachScratch(GLenum target, Texture2D* color, Texture2D* depth, uint32_t mip);
  void FinishScratch();
  bool DrawFramebufferHolds(Texture2D* color, Texture2D* depth) const;
  void MakePendingClear(GlTexture& texture);

  // Transfers.
  void ReadBack(GlTexture& source, GlTexture& staging);
  static void FillRows(GlTexture& staging, const std::array<uint8_t, 4>& texel, uint32_t width,
                       uint32_t height);
  void Upload(GlTexture& texture, uint32_t mip, const SubresourceData& data);
  static void SyncBuffer(const std::shared_ptr<Buffer>& buffer, uint32_t minimum = 0);

  std::shared_ptr<GlShared> shared_;
  GLuint vao_ = 0, drawFbo_ = 0, scratchFbo_ = 0, defaultSampler_ = 0;
  ProgramCache programs_;
  GLuint currentProgram_ = 0;
  bool programDirty_ = true;
  bool attributesDirty_ = true;
  bool layoutDirty_ = true;
  bool layoutMatched_ = false;
  bool readsDrawNumbering_ = false;
  // What the bound input layout feeds the bound vertex shader: attributes, the slots they read and
  // the bytes of a vertex each slot's elements span.
  std::vector<AttributeSource> attributes_;
  uint32_t usedSlots_ = 0;
  std::array<uint32_t, kMaxVertexBuffers> slotExtent_{};
  DrawBatch batch_;
  std::array<StreamBuffer, kMaxVertexBuffers> streamBuffers_{};
  StreamBuffer indexStream_;
  StreamBuffer quadIndices_;  // QuadIndices for as many quads as it holds, written when it grows
  // The vertex count from which the pending batch moves its streams into mapped GL buffers; past
  // reach once it has tried.
  uint32_t writeIntoGlFrom_ = kBatchVerticesWrittenIntoGl;
  // The vertex and constant buffers of quads whose checks hold for the rest of the pending batch.
  std::shared_ptr<Buffer> joinedQuadConstants_, joinedQuadVertices_;
  bool framebufferComplete_ = false;
  bool windingMirrored_ = false;
  bool windowStoresBytes_ = false;
  ClearedTexel clearedTexel_;
  size_t enabledAttributes_ = 0;
  // Held-back draws with constant blocks: the batched program (or a clip-space batch's) and its index
  // attribute, the buffer being mapped whose new contents start a block, and the streams of blocks
  // and indices.
  GLuint batchProgram_ = 0;
  GLuint batchIndexLocation_ = 0;
  uint32_t batchBlockBytes_ = 0;  // the batched program's whole block array
  const GlBuffer* blockPending_ = nullptr;
  StreamBuffer blockStream_;
  StreamBuffer blockIndexStream_;
  // A clip-space batch's textures: the view each batch unit samples (unit 0 the one bound when the
  // batch began), the sampler of register 0 they are all read with, and the texture-unit program, made
  // once a second texture joins.
  std::array<std::shared_ptr<ShaderResourceView>, ProgramCache::kBatchTextureUnits> batchTextures_{};
  uint32_t batchTextureCount_ = 0;
  GLuint batchSampler_ = 0;
  GLuint batchUnitsProgram_ = 0;
  // The buffer each uniform binding point holds (vertex registers, then pixel registers); held, so
  // that no new buffer at a dead one's address passes for it.
  std::array<std::shared_ptr<Buffer>, 2 * kMaxConstantBuffers> uniformBuffers_{};
  FrameCounter frame_;
};

}  // namespace vemra::gpu::gl
