#pragma once

// The draws the immediate context holds back, and what they need in GL to be drawn as one: the pending
// DrawBatch (their record), the GL buffers its streams, indices and constant blocks go to, the programs
// and texture units of a batch with blocks or in clip space, and the submit.
//
// A draw is held back when every vertex it reads lies in a dynamic buffer's CPU copy; it joins the
// pending batch when nothing GL sees has changed since the batch began and its topology and strides
// match. The context submits the batch before any change GL would see (a binding, a clear, a copy, a map
// that may change what it reads); the changes a batch absorbs are a discard rewrite of vertex constant
// buffer 0 when the program has a batched variant (its new contents become another constant block,
// CarriesConstantsOf) and, in a clip-space batch, a texture bound to register 0 (another batch texture
// unit, TextureUnitFor).
//
// The context does its own part of each step: PrepareDraw before Start, binding a joined texture, the
// uniform buffers and attribute pointers around Draw. Held draws read the context's bindings, its vertex
// inputs and its programs, which outlive them.

#include "platform/gpu/gl/gl_draw_batch.h"
#include "platform/gpu/gl/gl_frame_counter.h"
#include "platform/gpu/gl/gl_program_cache.h"
#include "platform/gpu/gl/gl_shared.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace vemra::gpu::gl {

// What the bound input layout feeds the bound vertex shader: attributes, the slots they read and the
// bytes of a vertex each slot's elements span.
struct VertexInputs {
  std::vector<AttributeSource> attributes;
  uint32_t usedSlots = 0;
  std::array<uint32_t, kMaxVertexBuffers> slotExtent{};
};

class HeldDraws {
 public:
  // Below this many vertices a batch's streams are copied into GL at submit; from it on they are
  // written into mapped buffers, as one upload of a small batch costs less than a map.
  static constexpr uint32_t kVerticesWrittenIntoGl = 2048;
  // TextureUnitFor: the texture cannot join the batch.
  static constexpr uint32_t kNoUnit = UINT32_MAX;
  // The most pixels a batch's quads may cover on average to be handed to a CPU rasteriser in pieces
  // (DrawQuadList); on llvmpipe 6 x 6 pixel sprites gained from pieces and 8 x 8 lost.
  static constexpr float kLargestQuadInPieces = 48;

  HeldDraws(const Capabilities& caps, const BoundState& bound, const VertexInputs& inputs,
            ProgramCache& programs)
      : caps_(caps), bound_(bound), inputs_(inputs), programs_(programs) {}
  HeldDraws(const HeldDraws&) = delete;
  HeldDraws& operator=(const HeldDraws&) = delete;

  // Joins a draw of `count` vertices from `start` to the pending batch; false when there is none or the
  // draw cannot join it.
  bool Join(uint32_t count, uint32_t start);
  // Begins a batch with a draw PrepareDraw accepted, whose program numbers vertices as the caller's draws
  // do; false when the draw cannot be held back. `inUse` is the program GL uses, `defaultSampler` the one
  // register 0 reads without a sampler bound.
  bool Start(uint32_t count, uint32_t start, GLuint inUse, GLuint defaultSampler);
  // Whether a quad may join the pending clip-space batch by the short way (GlImmediateContext::DrawQuad):
  // its calls would change nothing GL sees but its constants and vertices. `constantsInGl` is the buffer
  // uniform binding 0 holds.
  bool TakesQuad(const QuadDraw& quad, const std::shared_ptr<Buffer>& constantsInGl);
  // Appends a quad TakesQuad accepted, once its buffers hold its constants and vertices.
  void AddQuad(const uint8_t* vertices, const uint8_t* constants) {
    batch_.AddQuad(vertices, constants);
    WriteLargeBatchIntoGl();
  }

  // Constant blocks: whether a map of `buffer` may leave the pending batch held back (see above).
  bool CarriesConstantsOf(const GlBuffer& buffer, MapType type) const;
  // Notes a buffer CarriesConstantsOf accepted at its map: its contents at the unmap become the next block.
  void TakeBlockAtUnmap(const GlBuffer& buffer) { blockPending_ = &buffer; }
  void BufferUnmapped(const GlBuffer& buffer) {
    if (blockPending_ != &buffer) return;
    blockPending_ = nullptr;
    if (!batch_.Empty()) batch_.AddBlock(buffer.memory.data());
  }

  // Batch texture units: the unit that the draws after the view just bound to register 0 sample, a new
  // one when the view is new to the batch (== TextureCount()); kNoUnit when the batch must be submitted
  // instead. The context then binds the view and calls SampleUnit.
  uint32_t TextureUnitFor(GLuint inUse) {
    if (batch_.Empty() || !batch_.InClipSpace() || textureCount_ == 0) return kNoUnit;
    const auto& view = bound_.psResources[0];
    if (!view || !view->Texture()) return kNoUnit;
    uint32_t unit = 0;
    for (; unit < textureCount_ && textures_[unit] != view; ++unit) {
      // The mip range is the texture's own GL state: two views of one texture cannot share a batch.
      if (textures_[unit]->Texture() == view->Texture()) return kNoUnit;
    }
    if (unit == ProgramCache::kBatchTextureUnits) return kNoUnit;
    if (unitsProgram_ == 0 && !LinkUnitsProgram(inUse)) return kNoUnit;
    return unit;
  }
  uint32_t TextureCount() const { return textureCount_; }
  void SampleUnit(uint32_t unit) {
    if (unit == textureCount_) textures_[textureCount_++] = bound_.psResources[0];
    batch_.SetTextureUnit(unit);
  }

  // Submitting, in this order: BeginSubmit (false: nothing to draw), MoveStreamsIntoGl, the attributes
  // pointed at the streams, Draw, Clear.
  bool BeginSubmit() {
    blockPending_ = nullptr;
    return !batch_.Empty();
  }
  // Leaves each stream of the pending batch in its GL buffer.
  void MoveStreamsIntoGl();
  const std::vector<AttributeSource>& Attributes() const { return batch_.Attributes(); }
  GLuint StreamBufferName(uint32_t slot) const { return streamBuffers_[slot].name; }
  uint32_t Stride(uint32_t slot) const { return batch_.Stride(slot); }
  // Draws the batch and puts back the program `inUse`. True when it drew constant blocks from uniform
  // binding 0, which the context must bind again.
  bool Draw(GLuint inUse, FrameCounter& frame);
  void Clear();

  // Deletes the GL buffers of the vertex streams, the index stream and the quad indices.
  void DeleteStreams();

 private:
  // A GL buffer that carries batches; it keeps its storage, which only grows.
  struct StreamBuffer {
    GLuint name = 0;
    size_t capacity = 0;
    bool mapped = false;  // the pending batch writes its stream there (WriteBatchIntoGl)
  };

  bool FindCpuVertices(uint32_t count, uint32_t start, std::array<const uint8_t*, kMaxVertexBuffers>& sources,
                       std::array<uint32_t, kMaxVertexBuffers>& strides) const;
  void StartBlocks(GLuint inUse, GLuint defaultSampler);
  bool StartClipSpace(const GlBuffer& constants, GLuint inUse, GLuint defaultSampler);
  const uint8_t* BatchConstants() const;
  bool QuadBuffersJoin(const std::shared_ptr<Buffer>& constantsRef,
                       const std::shared_ptr<Buffer>& verticesRef);
  void Add(const std::array<const uint8_t*, kMaxVertexBuffers>& sources, uint32_t count,
           const uint8_t* constants);
  void WriteLargeBatchIntoGl() {
    if (batch_.VertexCount() >= writeIntoGlFrom_) WriteBatchIntoGl();
  }
  void WriteBatchIntoGl();
  bool LinkUnitsProgram(GLuint inUse);
  void BindTextures();
  void BeginBlockDraw();
  void BindQuadIndices(uint32_t quads);
  void DrawQuadList(uint32_t quads, FrameCounter& frame);
  template <class T>
  static void UploadStream(GLenum target, StreamBuffer& stream, std::span<const T> data);

  const Capabilities caps_;
  const BoundState& bound_;
  const VertexInputs& inputs_;
  ProgramCache& programs_;

  DrawBatch batch_;
  std::array<StreamBuffer, kMaxVertexBuffers> streamBuffers_{};
  StreamBuffer indexStream_;
  StreamBuffer quadIndices_;  // QuadIndices for as many quads as it holds, written when it grows
  // The vertex count from which the pending batch moves its streams into mapped GL buffers; past
  // reach once it has tried.
  uint32_t writeIntoGlFrom_ = kVerticesWrittenIntoGl;
  // The vertex and constant buffers of quads whose checks hold for the rest of the pending batch.
  std::shared_ptr<Buffer> joinedQuadConstants_, joinedQuadVertices_;
  // Batches with constant blocks: the batched program (or a clip-space batch's) and its index
  // attribute, the buffer being mapped whose new contents start a block, and the streams of blocks
  // and indices.
  GLuint program_ = 0;
  GLuint indexLocation_ = 0;
  uint32_t blockBytes_ = 0;  // the batched program's whole block array
  const GlBuffer* blockPending_ = nullptr;
  StreamBuffer blockStream_;
  StreamBuffer blockIndexStream_;
  // A clip-space batch's textures: the view each batch unit samples (unit 0 the one bound when the
  // batch began), the sampler of register 0 they are all read with, and the texture-unit program, made
  // once a second texture joins.
  std::array<std::shared_ptr<ShaderResourceView>, ProgramCache::kBatchTextureUnits> textures_{};
  uint32_t textureCount_ = 0;
  GLuint sampler_ = 0;
  GLuint unitsProgram_ = 0;
};

}  // namespace vemra::gpu::gl
