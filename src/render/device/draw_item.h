#pragma once

// One draw through the module: what it binds and draws, described by a DrawItem, and the one call that
// issues it. Every field left at its zero value keeps out of the draw (a state stays as bound, nothing is
// written), except the shaders and the input layout, which are always bound (null binds none).
//
//   const float constants[20] = ...;
//   Gfx::Draw({.vertexShader = shaders.Vertex(BuiltinVertexShader::Textured), ...,
//              .vertexConstants = {constants, sizeof constants},
//              .vertices = {.data = quad, .bytes = sizeof quad, .stride = 20},
//              .topology = gpu::PrimitiveTopology::TriangleStrip, .vertexCount = 4});
//
// A draw item only borrows what it points at; it is meant to be built where it is drawn.

#include "render/device/gpu_buffers.h"
#include "render/device/gpu_shaders.h"
#include "render/device/gpu_textures.h"

#include <cstdint>
#include <span>
#include <type_traits>

namespace Brel {

// A blend index outside the blend table: the blend state in force stays.
inline constexpr int kKeepBlend = -1;

// Bytes the caller holds, copied by the draw.
struct DrawBytes {
  const void* data = nullptr;
  std::uint32_t bytes = 0;
};

// Writes a draw's vertices straight into the shared vertex buffer: a borrowed callable (a lambda the
// caller keeps alive through the draw) called through a plain function pointer, so that no draw
// allocates.
class VertexWriter {
 public:
  VertexWriter() = default;
  template <class Write>
  requires std::is_invocable_v<const Write&, void*> VertexWriter(
      const Write& write)  // implicit, so that a lambda initializes the field
      : write_(&write), call_([](const void* w, void* out) { (*static_cast<const Write*>(w))(out); }) {}

  explicit operator bool() const { return call_ != nullptr; }
  void operator()(void* out) const { call_(write_, out); }

 private:
  const void* write_ = nullptr;
  void (*call_)(const void*, void*) = nullptr;
};

// Vertices reserved in the shared dynamic vertex buffer for this draw: `bytes` of vertices of `stride`
// bytes, written by `write` when it is set, else copied from `data`.
struct StreamedVertices {
  const void* data = nullptr;
  VertexWriter write = {};
  std::uint32_t bytes = 0;
  std::uint32_t stride = 0;
};

struct DrawItem {
  const D3D11VertexShader* vertexShader = nullptr;
  const D3D11PixelShader* pixelShader = nullptr;
  const D3D11InputLayout* inputLayout = nullptr;
  // A blend-table entry; outside the table (kKeepBlend) nothing is bound.
  int blend = kKeepBlend;
  // Pixel-stage textures for slots 0, 1, ...; a null entry binds none to its slot.
  std::span<const D3D11Texture* const> textures = {};
  // Vertex constant buffer 0 and pixel constant buffer 0, rewritten and bound.
  DrawBytes vertexConstants = {};
  DrawBytes pixelConstants = {};
  // Input slot 0: the streamed vertices when they have bytes, else `vertexBuffer` from its start.
  // A reservation the shared buffer cannot give skips the whole draw, binding nothing.
  StreamedVertices vertices = {};
  const D3D11VertexBuffer* vertexBuffer = nullptr;
  gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
  std::uint32_t vertexCount = 0;
  // Draws quads of four vertices through the shared quad index list, in runs of at most
  // kQuadListQuads quads, each from its own base vertex.
  bool quadList = false;
  // Rasterizer-table entries: the draw is issued once with each, then entry 0 is bound; none draws
  // once with the rasterizer in force.
  std::span<const int> rasterizerPasses = {};
};

namespace D3D11Graphics {

// Streams the vertices, binds the states through the bound-state cache, writes the constants, binds
// the input layout, vertex (and index) buffer and topology, and draws.
void Draw(const DrawItem& item);

}  // namespace D3D11Graphics
}  // namespace Brel
