#include "render/device/draw_item.h"

#include "render/device/d3d11_graphics.h"

#include <algorithm>
#include <cstring>

namespace Brel::D3D11Graphics {

namespace {

// Reserves, fills and unmaps the streamed vertices; false when the shared buffer cannot give them.
bool StreamVertices(const StreamedVertices& vertices, std::uint32_t& offset) {
  const DynamicVertices reserved = MapDynamicVertices(vertices.bytes, vertices.stride);
  if (reserved.data == nullptr) return false;
  if (vertices.write)
    vertices.write(reserved.data);
  else
    std::memcpy(reserved.data, vertices.data, vertices.bytes);
  UnmapDynamicVertices();
  offset = reserved.offset;
  return true;
}

void BindVertexInput(const DrawItem& item, std::uint32_t streamOffset) {
  gpu::Context& context = GetContext();
  if (item.vertices.bytes != 0)
    BindDynamicVertices(streamOffset);
  else if (item.vertexBuffer != nullptr)
    context.SetVertexBuffer(0, item.vertexBuffer->buffer, item.vertexBuffer->stride, 0);
  if (item.quadList) {
    const auto& quads = State().buffers.indexTable[0];
    if (quads) context.SetIndexBuffer(quads->buffer, gpu::Format::R16_UInt, 0);
  }
  context.SetPrimitiveTopology(item.topology);
}

void IssueDraw(const DrawItem& item) {
  gpu::Context& context = GetContext();
  if (!item.quadList) {
    context.Draw(item.vertexCount, 0);
    return;
  }
  const std::uint32_t quads = item.vertexCount / 4;
  for (std::uint32_t first = 0; first < quads; first += kQuadListQuads) {
    const std::uint32_t run = std::min(kQuadListQuads, quads - first);
    context.DrawIndexed(run * 6, 0, std::int32_t(first * 4));
  }
}

}  // namespace

void Draw(const DrawItem& item) {
  std::uint32_t streamOffset = 0;
  if (item.vertices.bytes != 0 && !StreamVertices(item.vertices, streamOffset)) return;
  SetVertexShader(item.vertexShader);
  SetPixelShader(item.pixelShader);
  SetBlendState(item.blend);
  for (std::uint32_t slot = 0; slot < item.textures.size(); ++slot) SetTexture(item.textures[slot], slot);
  if (item.vertexConstants.data != nullptr)
    SetVSConstants(0, item.vertexConstants.data, item.vertexConstants.bytes);
  if (item.pixelConstants.data != nullptr)
    SetPSConstants(item.pixelConstants.data, item.pixelConstants.bytes);
  SetInputLayout(item.inputLayout);
  BindVertexInput(item, streamOffset);
  if (item.rasterizerPasses.empty()) {
    IssueDraw(item);
    return;
  }
  const auto& rasterizers = State().states.rasterizer;
  for (const int pass : item.rasterizerPasses) {
    GetContext().SetRasterizerState(rasterizers[pass]);
    IssueDraw(item);
  }
  GetContext().SetRasterizerState(rasterizers[0]);
}

}  // namespace Brel::D3D11Graphics
