#pragma once

// The buffers all immediate-mode drawing shares.
//
// Dynamic vertex buffer: one frame's geometry is appended at a cursor that BeginFrame rewinds.
// Each reservation is rounded up to 64 bytes; the first of a frame maps with WriteDiscard, the rest
// with WriteNoOverwrite, so a draw already issued keeps its vertices. A reservation that does not fit
// behind the cursor starts over at offset 0 with a fresh (discarded) buffer.
//
// Constant buffers: 8 vertex-stage buffers (buffer n always bound to vertex register n) and 8
// pixel-stage buffers (buffer 0 bound to pixel register 0), each rewritten whole per draw.
//
// Index-buffer table (16-bit, immutable): entry 0 lists 4096 quads as triangle pairs (4q, 4q+1, 4q+2,
// 4q+1, 4q+2, 4q+3); entry 1 lists 4096 triangles of a fan around vertex 0 (0, 2t+1, 2t+2).

#include "render/device/gpu_buffers.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Brel {

class D3D11InputLayout;

inline constexpr std::uint32_t kSharedConstantBuffers = 8;
inline constexpr std::uint32_t kQuadListQuads = 4096;
inline constexpr std::uint32_t kFanTriangles = 4096;
inline constexpr std::uint32_t kVertexReservationAlignment = 64;

struct SharedBuffers {
  std::shared_ptr<D3D11VertexBuffer> vertices;
  std::uint32_t vertexCursor = 0;
  gpu::ByteRange vertexReservation;  // the bytes the last MapDynamicVertices handed out
  std::shared_ptr<D3D11IndexBuffer> indices;
  std::array<std::shared_ptr<D3D11ConstantBuffer>, kSharedConstantBuffers> vsConstants;
  std::array<std::shared_ptr<D3D11ConstantBuffer>, kSharedConstantBuffers> psConstants;
  std::array<std::shared_ptr<D3D11IndexBuffer>, 2> indexTable;
};

struct DynamicVertices {
  void* data = nullptr;  // where the caller writes; null when nothing could be reserved
  std::uint32_t offset = 0;
};

namespace D3D11Graphics {

// Set-up: the dynamic vertex and index buffers and the constant buffers (vertex-stage n, then
// pixel-stage n, for n = 0-7); then, separately, the immutable index-buffer table.
void CreateSharedBuffers(SharedBuffers& buffers, std::uint32_t vertexBytes, std::uint32_t indexBytes,
                         std::uint32_t constantBytes);
void CreateIndexBufferTable(SharedBuffers& buffers);

// Reserves `bytes` of the shared vertex buffer for vertices of `stride` bytes and leaves it mapped.
// The caller writes, calls UnmapDynamicVertices and binds with BindDynamicVertices(offset).
DynamicVertices MapDynamicVertices(std::uint32_t bytes, std::uint32_t stride);
void UnmapDynamicVertices();
// Binds the shared vertex buffer to input slot 0 at `offset` with its current stride.
void BindDynamicVertices(std::uint32_t offset);

// Rewrites vertex-stage constant buffer `slot` (0-7) and binds it to vertex register `slot`; the
// pixel-stage form does the same with pixel buffer 0. More bytes than a buffer holds are refused.
void SetVSConstants(std::uint32_t slot, const void* data, std::uint32_t bytes);
void SetPSConstants(const void* data, std::uint32_t bytes);

// One quad of 4 vertices (x, y, z, u, v floats) through the shared vertex buffer as a triangle strip.
// Shaders, layout, textures and constants are the caller's.
void DrawQuad(const float* vertices);
// SetVSConstants(0, constants, bytes), SetInputLayout(layout) and DrawQuad(vertices) as one call of the
// context, which the GL backend can join to its pending batch without the calls' separate work.
void DrawQuadWithConstants(const void* constants, std::uint32_t bytes, const D3D11InputLayout* layout,
                           const float* vertices);

}  // namespace D3D11Graphics
}  // namespace Brel
