#pragma once

// Non-indexed draws held back so that a run of them reaches GL as one call.
//
// Layout: one stream per input slot the vertex shader reads. Each draw appends a copy of its
// vertices (stride bytes each, taken from the CPU copy of a dynamic buffer at the time of the draw)
// to every stream, so draw n's vertices start at vertex Firsts()[n] of every stream. Draws that
// continue a list topology right where the previous one ended join its range, as the primitives of
// a list do not depend on their neighbours. Strips are also listed in Indices() as the list GL
// makes of them: triangle i of a strip is (i, i+1, i+2) when i is even and (i+1, i, i+2) when it is
// odd, line i is (i, i+1), so the rasteriser meets every primitive with its vertices in the same
// order (and the same provoking vertex) as if the strips were drawn one by one. A batch of quads only
// (triangle strips of four vertices) lists no indices: its list is the same for every batch of as many
// quads (QuadIndices), so the context keeps it in GL once.
//
// A slot's stream may be moved into memory the caller holds (WriteStreamInto: a mapped GL buffer), so
// that a large batch is written where the driver reads it instead of being copied there at submit.
//
// The batch keeps the attribute set-up it was started with: the context may already hold a new
// input layout when the batch is submitted.
//
// Constant blocks: a batch started with blocks (BeginBlocks) also keeps a copy of vertex constant
// buffer 0 per run of draws that saw the same contents. AddBlock starts a new run; every vertex is
// tagged with the index of its run's block (BlockIndices(), one float per vertex), which the
// batched variant of the vertex shader uses to read its constants from the array of Blocks().
// So draws that differ only in those constants (sprites, each with its own transform and colour)
// still reach GL as one.
//
// Clip-space batches: a batch started with BeginClipSpace (for a vertex shader with a clip-space form,
// gpu_types.h) transforms each draw's positions on the CPU as the draw joins, with the matrix in the
// constants in force for that draw, and puts before each vertex of slot 0 its clip position (4 floats),
// the copied constants (4 floats) and the batch texture unit its draw samples (1 float). The batch
// then needs no blocks and no limit on them, and the driver's vertex stage only passes values through.

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu/gpu_types.h"

namespace vemra::gpu::gl {

// One vertex-shader input fed from a vertex buffer slot.
struct AttributeSource {
  GLuint location;
  uint32_t slot;
  uint32_t byteOffset;  // within the vertex
  GLint size;
  GLenum type;
  GLboolean normalized;
  bool integer;
};

class DrawBatch {
 public:
  // Ranges and bytes above which a batch is submitted before it takes another draw.
  static constexpr size_t kMaxRanges = 1 << 16;
  static constexpr size_t kMaxStreamBytes = size_t(8) << 20;

  bool Empty() const { return counts_.empty(); }
  GLenum Mode() const { return mode_; }
  const std::vector<AttributeSource>& Attributes() const { return attributes_; }
  // The bytes between vertices of a slot's stream (a clip-space batch's slot 0 carries more than the
  // draws' vertices).
  uint32_t Stride(uint32_t slot) const { return strides_[slot] + (slot == 0 ? prefixBytes_ : 0); }
  uint32_t SlotMask() const { return slotMask_; }
  std::span<const uint8_t> Stream(uint32_t slot) const { return streams_[slot].Contents(); }
  const std::vector<GLint>& Firsts() const { return firsts_; }
  const std::vector<GLsizei>& Counts() const { return counts_; }
  uint32_t VertexCount() const { return vertices_; }
  // For strip modes: the primitives of all draws as a list of ListMode(); empty while OnlyQuads().
  std::span<const uint32_t> Indices() const { return indices_.Contents(); }
  bool IsStrip() const { return mode_ == GL_TRIANGLE_STRIP || mode_ == GL_LINE_STRIP; }
  GLenum ListMode() const { return mode_ == GL_TRIANGLE_STRIP ? GL_TRIANGLES : GL_LINES; }
  // Whether every draw is a triangle strip of four vertices: the list is then QuadIndices(0, draws).
  bool OnlyQuads() const { return mode_ == GL_TRIANGLE_STRIP && onlyQuads_; }
  // The list of quads [first, first + count) as separate strips, six indices a quad.
  static void QuadIndices(uint32_t first, uint32_t count, uint32_t* out);

  // Moves the stream of `slot` into `memory` (`bytes` long, at least the stream's size). Draws append
  // there until it is full; then the stream moves back into storage of the batch's own.
  void WriteStreamInto(uint32_t slot, uint8_t* memory, size_t bytes) { streams_[slot].Borrow(memory, bytes); }
  // Whether the stream is still all in that memory.
  bool StreamInBorrowedMemory(uint32_t slot) const { return streams_[slot].Borrowed(); }

  // Starts an empty batch; `strides` holds the stride of each slot in `slotMask`.
  void Begin(GLenum mode, const std::vector<AttributeSource>& attributes, uint32_t slotMask,
             const std::array<uint32_t, kMaxVertexBuffers>& strides);
  // Whether a draw with this mode and these strides may join without exceeding the limits.
  bool Takes(GLenum mode, const std::array<uint32_t, kMaxVertexBuffers>& strides,
             uint32_t vertexCount) const {
    if (mode != mode_ || counts_.size() >= kMaxRanges) return false;
    for (uint32_t mask = slotMask_; mask != 0; mask &= mask - 1) {
      const auto slot = uint32_t(std::countr_zero(mask));
      if (!SlotTakes(slot, strides[slot], vertexCount)) return false;
    }
    return true;
  }
  // The same for a quad (a triangle strip of four vertices) read from slot 0 alone.
  bool TakesQuad(uint32_t stride) const {
    return mode_ == GL_TRIANGLE_STRIP && slotMask_ == 1u && counts_.size() < kMaxRanges &&
           SlotTakes(0, stride, 4);
  }
  // Appends a draw of `vertexCount` vertices; sources[slot] points at its first vertex in each slot.
  // A clip-space batch also takes the draw's constants (constant buffer 0 as the draw sees it).
  void Add(const std::array<const uint8_t*, kMaxVertexBuffers>& sources, uint32_t vertexCount,
           const uint8_t* constants = nullptr);
  // Appends a quad that TakesQuad to a clip-space batch.
  void AddQuad(const uint8_t* vertices, const uint8_t* constants) {
    AppendClipSpace(vertices, 4, constants);
    AddRange(4);
  }
  void Clear();

  // Constant blocks (see above). `first` holds `stride` bytes, the contents in force when the batch began.
  void BeginBlocks(const uint8_t* first, uint32_t stride, uint32_t maxBlocks);
  bool CarriesBlocks() const { return blockStride_ != 0; }
  // Whether another block fits (a clip-space batch takes new constants without a block).
  bool TakesBlock() const {
    return clipSpace_ || (CarriesBlocks() && (blockCount_ < maxBlocks_ || !lastBlockUsed_));
  }
  // Starts a run with these contents; a last block no draw used yet is overwritten instead.
  void AddBlock(const uint8_t* contents);

  // Clip-space batches (see above), begun right after Begin, before the first Add. Only slot 0 may be
  // read; the attribute at location 0 is the position (three or more floats).
  struct ClipSpaceLayout {
    uint32_t matrixOffset;  // bytes into the constants: a row-major 4 x 4 matrix
    uint32_t copiedOffset;  // bytes into the constants, and how many floats (0-4) each vertex carries
    uint32_t copiedFloats;
    GLuint clipLocation;  // the attributes of the clip position, the copied constants and the unit
    GLuint copiedLocation;
    GLuint unitLocation;
  };
  void BeginClipSpace(const ClipSpaceLayout& layout);
  bool InClipSpace() const { return clipSpace_; }
  // The batch texture unit the next draws sample (0 after BeginClipSpace).
  void SetTextureUnit(uint32_t unit) { textureUnit_ = float(unit); }
  // The area the quads of a clip-space batch cover, summed, in normalised device coordinates (the whole
  // viewport is 4); quads behind the eye count as nothing.
  float QuadArea() const { return quadArea_; }
  uint32_t BlockCount() const { return blockCount_; }
  uint32_t BlockStride() const { return blockStride_; }
  std::span<const uint8_t> Blocks() const { return blocks_.Contents(); }
  std::span<const float> BlockIndices() const { return blockIndices_.Contents(); }

 private:
  bool SlotTakes(uint32_t slot, uint32_t stride, uint32_t vertexCount) const {
    return stride == strides_[slot] &&
           streams_[slot].Size() + size_t(vertexCount) * Stride(slot) <= kMaxStreamBytes;
  }
  // Lists the primitives and the range of a draw whose vertices were just appended.
  void AddRange(uint32_t vertexCount);
  uint32_t ListPrimitiveVertices() const;
  void AppendClipSpace(const uint8_t* vertices, uint32_t vertexCount, const uint8_t* constants);
  static float QuadAreaOf(const uint8_t* quad, uint32_t vertexBytes);

  // An append-only array that keeps its storage when cleared; appending skips the zero-filling and
  // insertion checks of std::vector, which showed in the cost of every held-back draw. It may append
  // into borrowed memory for a while (Borrow).
  template <class T>
  class Appender {
   public:
    T* Extend(size_t count) {
      if (size_ + count > capacity_) Grow(size_ + count);
      T* at = data_ + size_;
      size_ += count;
      return at;
    }
    size_t Size() const { return size_; }
    // The last `count` elements.
    T* Back(size_t count) { return data_ + size_ - count; }
    std::span<const T> Contents() const { return {data_, size_}; }
    void Clear() {
      size_ = 0;
      UseOwnStorage();
    }
    // Moves the contents into `memory` (room for `capacity` elements, at least Size()).
    void Borrow(T* memory, size_t capacity) {
      std::copy_n(data_, size_, memory);
      data_ = memory;
      capacity_ = capacity;
      borrowed_ = true;
    }
    bool Borrowed() const { return borrowed_; }

   private:
    void Grow(size_t needed) {
      const size_t grown = std::max(needed, 2 * capacity_);
      if (storage_.size() < grown) storage_.resize(grown);
      if (borrowed_) std::copy_n(data_, size_, storage_.data());
      UseOwnStorage();
    }
    void UseOwnStorage() {
      data_ = storage_.data();
      capacity_ = storage_.size();
      borrowed_ = false;
    }

    std::vector<T> storage_;
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool borrowed_ = false;
  };

  GLenum mode_ = 0;
  std::vector<AttributeSource> attributes_;
  uint32_t slotMask_ = 0;
  std::array<uint32_t, kMaxVertexBuffers> strides_{};
  std::array<Appender<uint8_t>, kMaxVertexBuffers> streams_;
  std::vector<GLint> firsts_;
  std::vector<GLsizei> counts_;
  Appender<uint32_t> indices_;
  uint32_t vertices_ = 0;
  bool onlyQuads_ = true;
  Appender<uint8_t> blocks_;
  Appender<float> blockIndices_;
  uint32_t blockStride_ = 0;    // 0: the batch carries no blocks
  bool lastBlockUsed_ = false;  // a draw has been tagged with the last block
  uint32_t blockCount_ = 0;
  uint32_t maxBlocks_ = 0;
  bool clipSpace_ = false;
  uint32_t prefixBytes_ = 0;  // what a clip-space batch puts before each vertex of slot 0
  uint32_t positionOffset_ = 0;
  float textureUnit_ = 0;
  float quadArea_ = 0;
  ClipSpaceLayout clipLayout_{};
};

}  // namespace vemra::gpu::gl
