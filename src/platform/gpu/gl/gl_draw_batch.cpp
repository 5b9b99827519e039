#include "platform/gpu/gl/gl_draw_batch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vemra::gpu::gl {

void DrawBatch::Begin(GLenum mode, const std::vector<AttributeSource>& attributes, uint32_t slotMask,
                      const std::array<uint32_t, kMaxVertexBuffers>& strides) {
  Clear();
  mode_ = mode;
  attributes_ = attributes;
  slotMask_ = slotMask;
  strides_ = strides;
}

void DrawBatch::Add(const std::array<const uint8_t*, kMaxVertexBuffers>& sources, uint32_t vertexCount,
                    const uint8_t* constants) {
  if (clipSpace_) {
    AppendClipSpace(sources[0], vertexCount, constants);
  } else {
    for (uint32_t mask = slotMask_; mask != 0; mask &= mask - 1) {
      const auto slot = uint32_t(std::countr_zero(mask));
      const size_t bytes = size_t(vertexCount) * strides_[slot];
      std::memcpy(streams_[slot].Extend(bytes), sources[slot], bytes);
    }
  }
  AddRange(vertexCount);
}

void DrawBatch::AddRange(uint32_t vertexCount) {
  const uint32_t base = vertices_;
  if (mode_ == GL_TRIANGLE_STRIP && onlyQuads_ && vertexCount != 4) {
    // The quads so far were listed by none: list them before this strip.
    onlyQuads_ = false;
    QuadIndices(0, uint32_t(counts_.size()), indices_.Extend(6 * counts_.size()));
  }
  if (mode_ == GL_TRIANGLE_STRIP && !onlyQuads_ && vertexCount > 2) {
    uint32_t* out = indices_.Extend(3 * size_t(vertexCount - 2));
    for (uint32_t i = 0; i + 2 < vertexCount; ++i, out += 3) {
      const uint32_t odd = i & 1;
      out[0] = base + i + odd;
      out[1] = base + i + 1 - odd;
      out[2] = base + i + 2;
    }
  } else if (mode_ == GL_LINE_STRIP && vertexCount > 1) {
    uint32_t* out = indices_.Extend(2 * size_t(vertexCount - 1));
    for (uint32_t i = 0; i + 1 < vertexCount; ++i, out += 2) {
      out[0] = base + i;
      out[1] = base + i + 1;
    }
  }
  if (CarriesBlocks()) {
    std::fill_n(blockIndices_.Extend(vertexCount), vertexCount, float(blockCount_ - 1));
    lastBlockUsed_ = true;
  }
  const uint32_t primitive = ListPrimitiveVertices();
  const bool joins = primitive != 0 && !counts_.empty() && uint32_t(counts_.back()) % primitive == 0 &&
                     vertexCount % primitive == 0;
  if (joins) {
    counts_.back() += GLsizei(vertexCount);
  } else {
    firsts_.push_back(GLint(vertices_));
    counts_.push_back(GLsizei(vertexCount));
  }
  vertices_ += vertexCount;
}

void DrawBatch::BeginClipSpace(const ClipSpaceLayout& layout) {
  clipSpace_ = true;
  clipLayout_ = layout;
  prefixBytes_ = 9 * sizeof(float);
  textureUnit_ = 0;
  // The inputs move behind the prefix and keep their locations (the form need not read the position:
  // attribute locations stay contiguous, as PointAttributes expects); the prefix's two follow them.
  for (AttributeSource& a : attributes_) {
    if (a.location == 0) positionOffset_ = a.byteOffset;
    a.byteOffset += prefixBytes_;
  }
  attributes_.push_back({layout.clipLocation, 0, 0, 4, GL_FLOAT, GL_FALSE, false});
  attributes_.push_back({layout.copiedLocation, 0, 4 * sizeof(float), 4, GL_FLOAT, GL_FALSE, false});
  attributes_.push_back({layout.unitLocation, 0, 8 * sizeof(float), 1, GL_FLOAT, GL_FALSE, false});
}

namespace {

// Appends `count` vertices of `stride` bytes, each after its prefix. kStride, when not 0, is the stride
// known at compile time: the common layouts then copy without a library call per vertex.
template <uint32_t kStride>
void AppendWithPrefixes(const uint8_t* vertices, uint32_t count, uint32_t stride, uint32_t positionOffset,
                        const float (&m)[16], const float (&rest)[5], uint8_t* out) {
  if constexpr (kStride != 0) stride = kStride;
  constexpr uint32_t kPrefixBytes = 9 * sizeof(float);
  for (uint32_t i = 0; i < count; ++i, vertices += stride, out += kPrefixBytes + stride) {
    float p[3];
    std::memcpy(p, vertices + positionOffset, sizeof p);
    // Row vectors: clip = (x, y, z, 1) x M, summed in the order the vertex shader's product would be.
    float prefix[9];
    for (int c = 0; c < 4; ++c) prefix[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    std::memcpy(prefix + 4, rest, sizeof rest);
    std::memcpy(out, prefix, sizeof prefix);
    std::memcpy(out + kPrefixBytes, vertices, stride);
  }
}

}  // namespace

void DrawBatch::AppendClipSpace(const uint8_t* vertices, uint32_t vertexCount, const uint8_t* constants) {
  float m[16];
  std::memcpy(m, constants + clipLayout_.matrixOffset, sizeof m);
  float rest[5] = {};  // the copied constants, then the texture unit
  for (uint32_t i = 0; i < clipLayout_.copiedFloats; ++i)
    std::memcpy(&rest[i], constants + clipLayout_.copiedOffset + i * sizeof(float), sizeof(float));
  rest[4] = textureUnit_;
  const uint32_t stride = strides_[0];
  uint8_t* out = streams_[0].Extend(size_t(vertexCount) * (stride + prefixBytes_));
  switch (stride) {
    case 12: AppendWithPrefixes<12>(vertices, vertexCount, stride, positionOffset_, m, rest, out); break;
    case 20: AppendWithPrefixes<20>(vertices, vertexCount, stride, positionOffset_, m, rest, out); break;
    case 24: AppendWithPrefixes<24>(vertices, vertexCount, stride, positionOffset_, m, rest, out); break;
    default: AppendWithPrefixes<0>(vertices, vertexCount, stride, positionOffset_, m, rest, out); break;
  }
  if (vertexCount == 4) quadArea_ += QuadAreaOf(out, stride + prefixBytes_);
}

// The area of a strip quad (a parallelogram, as sprites are) from the clip positions of its first three
// vertices, each at the start of a vertex `vertexBytes` long.
float DrawBatch::QuadAreaOf(const uint8_t* quad, uint32_t vertexBytes) {
  float x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    float clip[4];
    std::memcpy(clip, quad + i * vertexBytes, sizeof clip);
    if (!(clip[3] > 0)) return 0;
    x[i] = clip[0] / clip[3];
    y[i] = clip[1] / clip[3];
  }
  return std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]));
}

void DrawBatch::Clear() {
  for (auto& stream : streams_) stream.Clear();
  firsts_.clear();
  counts_.clear();
  indices_.Clear();
  vertices_ = 0;
  onlyQuads_ = true;
  blocks_.Clear();
  blockIndices_.Clear();
  blockStride_ = blockCount_ = maxBlocks_ = 0;
  lastBlockUsed_ = false;
  clipSpace_ = false;
  prefixBytes_ = positionOffset_ = 0;
  quadArea_ = 0;
}

void DrawBatch::BeginBlocks(const uint8_t* first, uint32_t stride, uint32_t maxBlocks) {
  blockStride_ = stride;
  maxBlocks_ = maxBlocks;
  blockCount_ = 0;
  AddBlock(first);
}

void DrawBatch::AddBlock(const uint8_t* contents) {
  if (clipSpace_) return;  // each draw's constants were applied as it joined
  if (blockCount_ > 0 && !lastBlockUsed_) {
    std::memcpy(blocks_.Back(blockStride_), contents, blockStride_);
    return;
  }
  std::memcpy(blocks_.Extend(blockStride_), contents, blockStride_);
  ++blockCount_;
  lastBlockUsed_ = false;
}

void DrawBatch::QuadIndices(uint32_t first, uint32_t count, uint32_t* out) {
  for (uint32_t base = 4 * first, end = 4 * (first + count); base != end; base += 4, out += 6) {
    out[0] = base;
    out[1] = base + 1;
    out[2] = base + 2;
    out[3] = base + 2;
    out[4] = base + 1;
    out[5] = base + 3;
  }
}

uint32_t DrawBatch::ListPrimitiveVertices() const {
  switch (mode_) {
    case GL_POINTS: return 1;
    case GL_LINES: return 2;
    case GL_TRIANGLES: return 3;
    default: return 0;
  }
}

}  // namespace vemra::gpu::gl
