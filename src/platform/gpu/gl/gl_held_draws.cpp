// The held-back draws of the GL immediate context (see gl_held_draws.h).
//
// Sections:
//   Joining         draws and quads that join the pending batch, and where their vertices lie
//   Starting        a batch with constant blocks or in clip space
//   Batch textures  textures a clip-space batch samples on batch units
//   Streams in GL   the streams written into mapped buffers or uploaded at the submit
//   Submitting      the one draw, its blocks and textures, the quads in pieces

#include "platform/gpu/gl/gl_held_draws.h"

#include "platform/gpu/validation.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vemra::gpu::gl {

// ---- Joining ----

bool HeldDraws::Join(uint32_t count, uint32_t start) {
  if (batch_.Empty()) return false;
  std::array<const uint8_t*, kMaxVertexBuffers> sources{};
  std::array<uint32_t, kMaxVertexBuffers> strides{};
  if (!FindCpuVertices(count, start, sources, strides)) return false;
  if (!batch_.Takes(GlPrimitiveMode(bound_.topology), strides, count)) return false;
  Add(sources, count, BatchConstants());
  return true;
}

// Where each slot the vertex shader reads has the draw's first vertex in a dynamic buffer's CPU
// copy. False when a slot cannot be read so: no dynamic buffer, a stride that does not hold the
// slot's elements, or vertices past the buffer's end.
bool HeldDraws::FindCpuVertices(uint32_t count, uint32_t start,
                                std::array<const uint8_t*, kMaxVertexBuffers>& sources,
                                std::array<uint32_t, kMaxVertexBuffers>& strides) const {
  for (uint32_t mask = inputs_.usedSlots; mask != 0; mask &= mask - 1) {
    const auto slot = uint32_t(std::countr_zero(mask));
    const VertexBufferBinding& vb = bound_.vertexBuffers[slot];
    if (!vb.buffer || vb.stride < inputs_.slotExtent[slot]) return false;
    const auto& b = static_cast<const GlBuffer&>(*vb.buffer);
    if (!b.Shadowed()) return false;
    const uint64_t begin = vb.offset + uint64_t(start) * vb.stride;
    if (begin + uint64_t(count) * vb.stride > b.memory.size()) return false;
    sources[slot] = b.memory.data() + begin;
    strides[slot] = vb.stride;
  }
  return true;
}

// Constant buffer 0 as the next draw sees it, for a clip-space batch; null for others.
const uint8_t* HeldDraws::BatchConstants() const {
  if (!batch_.InClipSpace()) return nullptr;
  return static_cast<const GlBuffer&>(*bound_.vsConstantBuffers[0]).memory.data();
}

// Adds a draw to the pending batch; a batch that has grown large moves into GL buffers.
void HeldDraws::Add(const std::array<const uint8_t*, kMaxVertexBuffers>& sources, uint32_t count,
                    const uint8_t* constants) {
  batch_.Add(sources, count, constants);
  WriteLargeBatchIntoGl();
}

bool HeldDraws::TakesQuad(const QuadDraw& quad, const std::shared_ptr<Buffer>& constantsInGl) {
  if (!quad.constants || !quad.vertices || quad.layout || quad.constantSlot != 0) return false;
  if (batch_.Empty() || !batch_.InClipSpace()) return false;
  // A discard would submit the batch at its map.
  if (quad.vertexMap != MapType::WriteNoOverwrite) return false;
  const std::shared_ptr<Buffer>& constantsRef = *quad.constants;
  const std::shared_ptr<Buffer>& verticesRef = *quad.vertices;
  if (bound_.vsConstantBuffers[0] != constantsRef || constantsInGl != constantsRef) return false;
  if ((joinedQuadConstants_ != constantsRef || joinedQuadVertices_ != verticesRef) &&
      !QuadBuffersJoin(constantsRef, verticesRef))
    return false;
  const auto& constants = static_cast<const GlBuffer&>(*constantsRef);
  const auto& vertices = static_cast<const GlBuffer&>(*verticesRef);
  if (constants.mapped || vertices.mapped) return false;
  const uint32_t vertexSize = vertices.Desc().byteWidth;
  if (quad.constantBytes > constants.Desc().byteWidth || quad.vertexOffset > vertexSize ||
      quad.vertexBytes > vertexSize - quad.vertexOffset)
    return false;
  // The draw's four vertices as Join would find them.
  if (quad.stride < inputs_.slotExtent[0] ||
      uint64_t(quad.vertexOffset) + 4 * uint64_t(quad.stride) > vertices.memory.size())
    return false;
  return batch_.TakesQuad(quad.stride);
}

// The checks of TakesQuad that hold for as long as the batch is pending with these buffers: they read
// the buffers' descriptions and the bindings, and every change of a binding they read submits the
// batch. Buffers that pass are noted, and keep their addresses for as long as they are noted.
bool HeldDraws::QuadBuffersJoin(const std::shared_ptr<Buffer>& constantsRef,
                                const std::shared_ptr<Buffer>& verticesRef) {
  if (!verticesRef || inputs_.usedSlots != 1u) return false;
  auto& constants = static_cast<GlBuffer&>(*constantsRef);
  auto& vertices = static_cast<GlBuffer&>(*verticesRef);
  if (&constants == &vertices) return false;
  if (!constants.Shadowed() || !vertices.Shadowed() || !CarriesConstantsOf(constants, MapType::WriteDiscard))
    return false;
  // A constant buffer would submit the batch at its map.
  if (vertices.Desc().bindFlags & BindConstantBuffer) return false;
  if (!ValidateMap(constants.Desc().usage, constants.Desc().cpuAccess, MapType::WriteDiscard).empty() ||
      !ValidateMap(vertices.Desc().usage, vertices.Desc().cpuAccess, MapType::WriteNoOverwrite).empty())
    return false;
  joinedQuadConstants_ = constantsRef;
  joinedQuadVertices_ = verticesRef;
  return true;
}

// It is vertex constant buffer 0 and nothing else, it is discarded whole, and the batch can take its new
// contents as another block.
bool HeldDraws::CarriesConstantsOf(const GlBuffer& buffer, MapType type) const {
  if (batch_.Empty() || !batch_.TakesBlock() || type != MapType::WriteDiscard) return false;
  if (bound_.vsConstantBuffers[0].get() != &buffer || buffer.memory.size() < batch_.BlockStride())
    return false;
  for (uint32_t slot = 0; slot < kMaxConstantBuffers; ++slot) {
    if (slot != 0 && bound_.vsConstantBuffers[slot].get() == &buffer) return false;
    if (bound_.psConstantBuffers[slot].get() == &buffer) return false;
  }
  return true;
}

// ---- Starting ----

bool HeldDraws::Start(uint32_t count, uint32_t start, GLuint inUse, GLuint defaultSampler) {
  std::array<const uint8_t*, kMaxVertexBuffers> sources{};
  std::array<uint32_t, kMaxVertexBuffers> strides{};
  if (!FindCpuVertices(count, start, sources, strides)) return false;
  batch_.Begin(GlPrimitiveMode(bound_.topology), inputs_.attributes, inputs_.usedSlots, strides);
  StartBlocks(inUse, defaultSampler);
  Add(sources, count, BatchConstants());
  return true;
}

// Gives a batch just begun its first constant block when its program has a batched variant and
// vertex constant buffer 0 has a CPU copy to take blocks from.
void HeldDraws::StartBlocks(GLuint inUse, GLuint defaultSampler) {
  program_ = 0;
  textureCount_ = 0;
  if (!caps_.batchConstants) return;
  const auto& constants = bound_.vsConstantBuffers[0];
  if (!constants) return;
  const auto& b = static_cast<const GlBuffer&>(*constants);
  if (!b.Shadowed()) return;
  if (StartClipSpace(b, inUse, defaultSampler)) return;
  const ProgramCache::Program* program = programs_.FindOrLinkBatched(
      static_cast<const GlVertexShader&>(*bound_.vertexShader),
      static_cast<const GlPixelShader&>(*bound_.pixelShader), !caps_.clipControl, inUse);
  if (program == nullptr || b.memory.size() < program->blockStride) return;
  program_ = program->batched;
  indexLocation_ = GLuint(bound_.vertexShader->Desc().inputs.size());
  blockBytes_ = program->maxBlocks * program->blockStride;
  batch_.BeginBlocks(b.memory.data(), program->blockStride, program->maxBlocks);
}

// Makes the batch just begun a clip-space one when the vertex shader has a clip-space form, reads
// only slot 0 with a position of three or more floats at location 0, and `constants` holds what the
// form reads.
bool HeldDraws::StartClipSpace(const GlBuffer& constants, GLuint inUse, GLuint defaultSampler) {
  const ClipSpaceForm& form = bound_.vertexShader->Desc().clipSpaceForm;
  if (form.source.empty() || inputs_.usedSlots != 1u || form.copiedFloats > 4) return false;
  const size_t size = constants.memory.size();
  if (uint64_t(form.matrixOffset) + 64 > size || form.copiedOffset + uint64_t(form.copiedFloats) * 4 > size)
    return false;
  const auto position = std::find_if(inputs_.attributes.begin(), inputs_.attributes.end(),
                                     [](const AttributeSource& a) { return a.location == 0; });
  if (position == inputs_.attributes.end() || position->type != GL_FLOAT || position->size < 3 ||
      position->integer)
    return false;
  const GLuint program = programs_.FindOrLinkClipSpace(
      static_cast<const GlVertexShader&>(*bound_.vertexShader),
      static_cast<const GlPixelShader&>(*bound_.pixelShader), !caps_.clipControl, inUse);
  if (program == 0) return false;
  program_ = program;
  const auto inputs = GLuint(bound_.vertexShader->Desc().inputs.size());
  batch_.BeginClipSpace({.matrixOffset = form.matrixOffset,
                         .copiedOffset = form.copiedOffset,
                         .copiedFloats = form.copiedFloats,
                         .clipLocation = inputs,
                         .copiedLocation = inputs + 1,
                         .unitLocation = inputs + 2});
  const auto& view = bound_.psResources[0];
  textures_[0] = view;
  textureCount_ = view && view->Texture() ? 1 : 0;
  const auto& sampler = bound_.psSamplers[0];
  sampler_ = sampler ? static_cast<const GlSampler&>(*sampler).name : defaultSampler;
  unitsProgram_ = 0;
  return true;
}

// ---- Batch textures ----

// The texture-unit program of the pending batch's shaders, made once a second texture joins; false when
// the pixel shader has no texture-unit form.
bool HeldDraws::LinkUnitsProgram(GLuint inUse) {
  unitsProgram_ = programs_.FindOrLinkTextureUnits(static_cast<const GlVertexShader&>(*bound_.vertexShader),
                                                   static_cast<const GlPixelShader&>(*bound_.pixelShader),
                                                   !caps_.clipControl, inUse);
  return unitsProgram_ != 0;
}

void HeldDraws::BindTextures() {
  for (uint32_t unit = 0; unit < textureCount_; ++unit) {
    const uint32_t glUnit = ProgramCache::kBatchTextureBase + unit;
    glActiveTexture(GL_TEXTURE0 + glUnit);
    glBindTexture(GL_TEXTURE_2D, TextureName(textures_[unit]->Texture()));
    glBindSampler(glUnit, sampler_);
  }
  glActiveTexture(GL_TEXTURE0);
}

// ---- Streams in GL ----

// Leaves the stream bound to `target`.
template <class T>
void HeldDraws::UploadStream(GLenum target, StreamBuffer& stream, std::span<const T> data) {
  const size_t bytes = data.size() * sizeof(T);
  if (stream.name == 0) glGenBuffers(1, &stream.name);
  glBindBuffer(target, stream.name);
  if (bytes > stream.capacity) {
    stream.capacity = std::max(bytes, stream.capacity * 2);
    glBufferData(target, GLsizeiptr(stream.capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(target, 0, GLsizeiptr(bytes), data.data());
}

// Maps the stream buffers of the pending batch's slots and moves the streams there, so that the
// draws still to come write their vertices where the driver reads them and the submit copies
// nothing. Each buffer is invalidated whole: draws of earlier batches keep the storage they read.
// A map is as large as what earlier batches needed (an upload widens the buffer) and at least four
// times what the batch holds; a batch that outgrows it goes on in its own storage.
void HeldDraws::WriteBatchIntoGl() {
  writeIntoGlFrom_ = UINT32_MAX;
  for (uint32_t mask = batch_.SlotMask(); mask != 0; mask &= mask - 1) {
    const auto slot = uint32_t(std::countr_zero(mask));
    StreamBuffer& stream = streamBuffers_[slot];
    const size_t bytes = std::max(stream.capacity, 4 * batch_.Stream(slot).size());
    if (stream.name == 0) glGenBuffers(1, &stream.name);
    glBindBuffer(GL_ARRAY_BUFFER, stream.name);
    if (bytes > stream.capacity) {
      stream.capacity = bytes;
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
    }
    void* memory = glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (memory == nullptr) continue;  // the stream stays where it is and is uploaded
    stream.mapped = true;
    batch_.WriteStreamInto(slot, static_cast<uint8_t*>(memory), bytes);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Unmaps the buffers streams were written into and uploads the streams that are not there.
void HeldDraws::MoveStreamsIntoGl() {
  for (uint32_t mask = batch_.SlotMask(); mask != 0; mask &= mask - 1) {
    const auto slot = uint32_t(std::countr_zero(mask));
    StreamBuffer& stream = streamBuffers_[slot];
    if (stream.mapped) {
      glBindBuffer(GL_ARRAY_BUFFER, stream.name);
      // Contents the driver lost while mapped (GL_FALSE, as at a display mode change) exist nowhere
      // else: that batch draws undefined vertices once.
      glUnmapBuffer(GL_ARRAY_BUFFER);
      stream.mapped = false;
      if (batch_.StreamInBorrowedMemory(slot)) continue;
    }
    UploadStream(GL_ARRAY_BUFFER, stream, batch_.Stream(slot));
  }
}

void HeldDraws::DeleteStreams() {
  for (const StreamBuffer& stream : streamBuffers_) glDeleteBuffers(1, &stream.name);
  glDeleteBuffers(1, &indexStream_.name);
  glDeleteBuffers(1, &quadIndices_.name);
}

// ---- Submitting ----

bool HeldDraws::Draw(GLuint inUse, FrameCounter& frame) {
  const bool withBlocks = batch_.BlockCount() > 1;
  if (withBlocks) BeginBlockDraw();
  if (batch_.InClipSpace()) {
    if (textureCount_ > 1) BindTextures();
    glUseProgram(textureCount_ > 1 ? unitsProgram_ : program_);
  }
  const auto& firsts = batch_.Firsts();
  const auto& counts = batch_.Counts();
  if (counts.size() == 1) {
    glDrawArrays(batch_.Mode(), firsts[0], counts[0]);
    frame.CountDraw(uint32_t(counts[0]));
  } else if (batch_.OnlyQuads()) {
    BindQuadIndices(uint32_t(counts.size()));
    glDisable(GL_PRIMITIVE_RESTART);
    DrawQuadList(uint32_t(counts.size()), frame);
  } else if (batch_.IsStrip()) {
    const std::span<const uint32_t> indices = batch_.Indices();
    UploadStream(GL_ELEMENT_ARRAY_BUFFER, indexStream_, indices);
    glDisable(GL_PRIMITIVE_RESTART);
    glDrawElements(batch_.ListMode(), GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
    frame.CountDraw(uint32_t(indices.size()));
  } else {
    glMultiDrawArrays(batch_.Mode(), firsts.data(), counts.data(), GLsizei(counts.size()));
    frame.CountDraw(batch_.VertexCount());
  }
  if (withBlocks) {
    glDisableVertexAttribArray(indexLocation_);
    glUseProgram(inUse);
  }
  if (batch_.InClipSpace()) glUseProgram(inUse);
  return withBlocks;
}

// The batched program reads its constants from the blocks, each vertex from its own block; the
// batch's streams are already in place.
void HeldDraws::BeginBlockDraw() {
  glUseProgram(program_);
  const std::span<const uint8_t> blocks = batch_.Blocks();
  if (blockStream_.name == 0) glGenBuffers(1, &blockStream_.name);
  glBindBuffer(GL_UNIFORM_BUFFER, blockStream_.name);
  // The program declares its whole array: the buffer always holds that much.
  const size_t needed = std::max(blocks.size(), size_t(blockBytes_));
  if (needed > blockStream_.capacity) {
    blockStream_.capacity = needed;
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(needed), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(blocks.size()), blocks.data());
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, blockStream_.name);
  UploadStream(GL_ARRAY_BUFFER, blockIndexStream_, batch_.BlockIndices());
  glVertexAttribPointer(indexLocation_, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(indexLocation_);
}

// Binds the index buffer of quads (DrawBatch::QuadIndices), grown to hold at least `quads`.
void HeldDraws::BindQuadIndices(uint32_t quads) {
  constexpr size_t kQuadBytes = 6 * sizeof(uint32_t);
  if (quadIndices_.name == 0) glGenBuffers(1, &quadIndices_.name);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_.name);
  const auto held = uint32_t(quadIndices_.capacity / kQuadBytes);
  if (quads <= held) return;
  const uint32_t grown = std::max(quads, std::min(2 * held, uint32_t(DrawBatch::kMaxRanges)));
  std::vector<uint32_t> indices(6 * size_t(grown));
  DrawBatch::QuadIndices(0, grown, indices.data());
  quadIndices_.capacity = grown * kQuadBytes;
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quadIndices_.capacity), indices.data(), GL_STATIC_DRAW);
}

// One batch of quads can be a whole frame's sprites: small ones go to the driver in pieces
// (Capabilities::handOverVertices), whose rasterisation overlaps the set-up of the next. Larger ones are
// the rasteriser's work more than the set-up's: in pieces, each piece would load and store every tile it
// touches again and leave rasteriser threads idle on tiles it does not, so they go whole.
void HeldDraws::DrawQuadList(uint32_t quads, FrameCounter& frame) {
  const Viewport& v = bound_.viewport;
  const float pixels = batch_.QuadArea() * (v.width * v.height / 4);
  const bool inPieces = frame.HandOverVertices() != 0 && pixels < kLargestQuadInPieces * float(quads);
  const uint32_t piece = inPieces ? frame.HandOverVertices() / 6 : quads;
  for (uint32_t first = 0; first < quads; first += piece) {
    const uint32_t count = std::min(piece, quads - first);
    glDrawElements(GL_TRIANGLES, GLsizei(6 * count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(uintptr_t(first) * 6 * sizeof(GLuint)));
    frame.CountDraw(6 * count);
  }
}

void HeldDraws::Clear() {
  batch_.Clear();
  textures_ = {};
  textureCount_ = 0;
  writeIntoGlFrom_ = kVerticesWrittenIntoGl;
  joinedQuadConstants_.reset();
  joinedQuadVertices_.reset();
}

}  // namespace vemra::gpu::gl
