#include "render/device/shared_buffers.h"

#include "render/device/d3d11_graphics.h"

#include <cstring>
#include <vector>

namespace Brel::D3D11Graphics {

void CreateSharedBuffers(SharedBuffers& buffers, std::uint32_t vertexBytes, std::uint32_t indexBytes,
                         std::uint32_t constantBytes) {
  buffers.vertices = CreateVertexBuffer(vertexBytes, 0, nullptr);
  buffers.vertexCursor = 0;
  buffers.indices = CreateIndexBuffer(indexBytes, nullptr);
  for (std::uint32_t n = 0; n < kSharedConstantBuffers; ++n) {
    buffers.vsConstants[n] = CreateConstantBuffer(constantBytes, nullptr);
    buffers.psConstants[n] = CreateConstantBuffer(constantBytes, nullptr);
  }
}

void CreateIndexBufferTable(SharedBuffers& buffers) {
  std::vector<std::uint16_t> quads;
  quads.reserve(kQuadListQuads * 6);
  for (std::uint32_t q = 0; q < kQuadListQuads; ++q) {
    const auto base = static_cast<std::uint16_t>(4 * q);
    for (std::uint16_t corner : {0, 1, 2, 1, 2, 3})
      quads.push_back(static_cast<std::uint16_t>(base + corner));
  }
  buffers.indexTable[0] = CreateIndexBuffer(std::uint32_t(quads.size() * 2), quads.data());

  std::vector<std::uint16_t> fan;
  fan.reserve(kFanTriangles * 3);
  for (std::uint32_t t = 0; t < kFanTriangles; ++t) {
    fan.push_back(0);
    fan.push_back(static_cast<std::uint16_t>(2 * t + 1));
    fan.push_back(static_cast<std::uint16_t>(2 * t + 2));
  }
  buffers.indexTable[1] = CreateIndexBuffer(std::uint32_t(fan.size() * 2), fan.data());
}

namespace {

// A quad of the shared buffer: four {x, y, z, u, v} vertices in strip order.
constexpr std::uint32_t kQuadStride = 5 * sizeof(float);
constexpr std::uint32_t kQuadBytes = 4 * kQuadStride;

// Where the next `bytes` of the shared vertex buffer go and how it is mapped for them; false when the
// buffer is missing or too small. Sets the stride the vertices will be bound with.
bool PlaceVertices(SharedBuffers& buffers, std::uint32_t bytes, std::uint32_t stride, gpu::MapType& type) {
  if (!buffers.vertices) return false;
  const std::uint32_t capacity = buffers.vertices->buffer->Desc().byteWidth;
  if (bytes > capacity) return false;
  // A reservation that would pass the end starts a fresh buffer: the discard keeps what pending
  // draws read, so the frame can go on.
  if (bytes > capacity - buffers.vertexCursor) buffers.vertexCursor = 0;
  buffers.vertices->stride = stride;
  type = buffers.vertexCursor == 0 ? gpu::MapType::WriteDiscard : gpu::MapType::WriteNoOverwrite;
  return true;
}

// Records the reservation at the cursor, once its map succeeded, and moves the cursor past it.
void ReserveVertices(SharedBuffers& buffers, std::uint32_t bytes) {
  const std::uint32_t capacity = buffers.vertices->buffer->Desc().byteWidth;
  buffers.vertexReservation = {buffers.vertexCursor, bytes};
  const std::uint64_t next = (std::uint64_t(buffers.vertexCursor) + bytes + kVertexReservationAlignment - 1) /
                             kVertexReservationAlignment * kVertexReservationAlignment;
  buffers.vertexCursor = static_cast<std::uint32_t>(next < capacity ? next : capacity);
}

}  // namespace

DynamicVertices MapDynamicVertices(std::uint32_t bytes, std::uint32_t stride) {
  SharedBuffers& buffers = State().buffers;
  gpu::MapType type{};
  if (!PlaceVertices(buffers, bytes, stride, type)) return {};
  const gpu::MappedSubresource mapped = GetContext().Map(*buffers.vertices->buffer, type);
  if (mapped.data == nullptr) return {};
  const DynamicVertices result{static_cast<std::uint8_t*>(mapped.data) + buffers.vertexCursor,
                               buffers.vertexCursor};
  ReserveVertices(buffers, bytes);
  return result;
}

void UnmapDynamicVertices() {
  SharedBuffers& buffers = State().buffers;
  // Only the reservation was written, which spares the backend uploading the whole buffer.
  if (buffers.vertices) GetContext().Unmap(*buffers.vertices->buffer, buffers.vertexReservation);
}

void BindDynamicVertices(std::uint32_t offset) {
  SharedBuffers& buffers = State().buffers;
  if (!buffers.vertices) return;
  GetContext().SetVertexBuffer(0, buffers.vertices->buffer, buffers.vertices->stride, offset);
}

namespace {

void WriteConstants(const std::shared_ptr<D3D11ConstantBuffer>& constants, const void* data,
                    std::uint32_t bytes) {
  gpu::Buffer& buffer = *constants->buffer;
  const gpu::MappedSubresource mapped = GetContext().Map(buffer, gpu::MapType::WriteDiscard);
  if (mapped.data == nullptr) return;
  std::memcpy(mapped.data, data, bytes);
  GetContext().Unmap(buffer, {0, bytes});
}

bool Fits(const std::shared_ptr<D3D11ConstantBuffer>& constants, std::uint32_t bytes) {
  return constants && bytes <= constants->buffer->Desc().byteWidth;
}

}  // namespace

void SetVSConstants(std::uint32_t slot, const void* data, std::uint32_t bytes) {
  SharedBuffers& buffers = State().buffers;
  if (slot >= kSharedConstantBuffers || !Fits(buffers.vsConstants[slot], bytes)) return;
  WriteConstants(buffers.vsConstants[slot], data, bytes);
  GetContext().SetVSConstantBuffer(slot, buffers.vsConstants[slot]->buffer);
}

void SetPSConstants(const void* data, std::uint32_t bytes) {
  SharedBuffers& buffers = State().buffers;
  if (!Fits(buffers.psConstants[0], bytes)) return;
  WriteConstants(buffers.psConstants[0], data, bytes);
  GetContext().SetPSConstantBuffer(0, buffers.psConstants[0]->buffer);
}

void DrawQuad(const float* vertices) {
  const DynamicVertices reserved = MapDynamicVertices(kQuadBytes, kQuadStride);
  if (reserved.data == nullptr) return;
  std::memcpy(reserved.data, vertices, kQuadBytes);
  UnmapDynamicVertices();
  BindDynamicVertices(reserved.offset);
  GetContext().SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
  GetContext().Draw(4, 0);
}

void DrawQuadWithConstants(const void* constants, std::uint32_t bytes, const D3D11InputLayout* layout,
                           const float* vertices) {
  SharedBuffers& buffers = State().buffers;
  gpu::QuadDraw quad;
  if (Fits(buffers.vsConstants[0], bytes)) {
    quad.constants = &buffers.vsConstants[0]->buffer;
    quad.constantData = constants;
    quad.constantBytes = bytes;
  }
  quad.layout = TakeInputLayout(layout);
  if (PlaceVertices(buffers, kQuadBytes, kQuadStride, quad.vertexMap)) {
    quad.vertices = &buffers.vertices->buffer;
    quad.vertexOffset = buffers.vertexCursor;
    quad.stride = kQuadStride;
    quad.vertexData = vertices;
    quad.vertexBytes = kQuadBytes;
  }
  if (GetContext().DrawQuad(quad)) ReserveVertices(buffers, kQuadBytes);
}

}  // namespace Brel::D3D11Graphics
