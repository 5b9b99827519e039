#include "effects/runtime/graphics/graphics_resources.h"

#include "effects/runtime/graphics/effect_programs.h"
#include "effects/runtime/graphics/vertex_formats.h"

namespace Ov {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;

namespace {

constexpr float kStaticVertices[8] = {0, 0, 0, 0, 1, 1, 1, 1};
constexpr std::uint32_t kStaticStride = 16;  // standard format 4

// Where a refused or failed map leaves the drawing state: nothing is drawn until the next map.
template <class T>
T* Refuse(cGraphicsResources& resources) {
  resources.currentLayoutIndex = cGraphicsResources::kNoLayout;
  return nullptr;
}

// Bound at an allocation's offset modulo the stride, a buffer serves every allocation of that stride and
// remainder; the draw passes the rest as its base vertex.
void BindVertices(cGraphicsResources& resources, const Halvex::CTemporaryBuffer& pooled, std::uint32_t stride,
                  std::uint32_t start, std::uint32_t baseVertex, std::uint32_t index) {
  gpu::Context& context = Gfx::GetContext();
  const std::shared_ptr<gpu::Buffer>& buffer = pooled.buffer->buffer;
  const gpu::VertexBufferBinding& bound = context.Bound().vertexBuffers[0];
  if (bound.buffer != buffer || bound.stride != stride || bound.offset != start)
    context.SetVertexBuffer(0, buffer, stride, start);
  resources.baseVertex = baseVertex;
  resources.currentLayoutIndex = index;
}

}  // namespace

cGraphicsResources::cGraphicsResources()
    : standardLayouts(CreateStandardLayouts()),
      baseConstants(Halvex::CreateConstantBuffer(sizeof(cbBase))),
      staticVertexBuffer(
          Halvex::CreateImmutableBuffer(Halvex::kBindVertex, kStaticVertices, sizeof kStaticVertices)) {
  for (std::uint32_t i = 0; i < baseShaders.size(); ++i)
    baseShaders[i] = Halvex::CreateShader(EffectProgramDescription(i), standardLayouts.get());
}

std::uint8_t* MapTempVB(cGraphicsResources& resources, std::uint32_t count,
                        const Halvex::CInputLayoutData* set, std::uint32_t index) {
  cTempBufferPool::Allocation allocation;
  return MapTempVB(resources, count, set, index, allocation);
}

std::uint8_t* MapTempVB(cGraphicsResources& resources, std::uint32_t count,
                        const Halvex::CInputLayoutData* set, std::uint32_t index,
                        cTempBufferPool::Allocation& allocation) {
  if (set == nullptr || index >= set->count) return Refuse<std::uint8_t>(resources);
  const std::uint32_t stride = set->stride(index);
  cTempBufferPool& pool = resources.vertexPool;
  std::uint32_t vertices = 0;
  allocation = pool.allocate(std::uint64_t(count) * stride, stride, &vertices);
  std::uint8_t* data = pool.map(allocation);
  if (data == nullptr) return Refuse<std::uint8_t>(resources);
  // Allocated at a multiple of the stride: bound at the buffer's start, `vertices` in.
  BindVertices(resources, *allocation.buffer, stride, 0, vertices, index);
  return data;
}

void BindTempVB(cGraphicsResources& resources, const cTempBufferPool::Allocation& allocation,
                const Halvex::CInputLayoutData& set, std::uint32_t index, std::uint32_t firstVertex) {
  const std::uint32_t stride = set.stride(index);
  std::uint32_t start;
  const std::uint32_t vertices = resources.vertexPool.unitsIn(allocation.offset, stride, start);
  BindVertices(resources, *allocation.buffer, stride, start, vertices + firstVertex, index);
}

void UnmapTempVB(cGraphicsResources& resources) { resources.vertexPool.finish(); }

std::uint16_t* MapTempIB(cGraphicsResources& resources, std::uint32_t count) {
  cTempBufferPool& pool = resources.indexPool;
  const cTempBufferPool::Allocation allocation = pool.allocate(std::uint64_t(count) * 2);
  std::uint8_t* data = pool.map(allocation);
  if (data == nullptr) return Refuse<std::uint16_t>(resources);
  Gfx::GetContext().SetIndexBuffer(allocation.buffer->buffer->buffer, gpu::Format::R16_UInt,
                                   allocation.offset);
  return reinterpret_cast<std::uint16_t*>(data);
}

void UnmapTempIB(cGraphicsResources& resources) { resources.indexPool.unmap(); }

std::uint32_t MapLineListIndices(cGraphicsResources& resources, std::uint32_t points) {
  if (points < 2) return 0;
  const std::uint32_t count = 2 * (points - 1);
  std::uint16_t* indices = MapTempIB(resources, count);
  if (indices == nullptr) return 0;
  for (std::uint32_t i = 0; i + 1 < points; ++i) {
    indices[2 * i] = std::uint16_t(i);
    indices[2 * i + 1] = std::uint16_t(i + 1);
  }
  UnmapTempIB(resources);
  return count;
}

void BindStaticVB(cGraphicsResources& resources, const Halvex::CImmutableBuffer& buffer) {
  if (!buffer.buffer) return void(Refuse<void>(resources));
  Gfx::GetContext().SetVertexBuffer(0, buffer.buffer->buffer, kStaticStride, 0);
  resources.baseVertex = 0;
  resources.currentLayoutIndex = kFormatPositionColor;
}

void SetShaderAndBlend(const Halvex::CPixelShader* shader) {
  if (shader == nullptr) return;
  Gfx::SetPixelShader(shader->data ? shader->data->shader.get() : nullptr);
  if (shader->blendMode < Halvex::kBlendModeCount)
    Gfx::SetBlendState(Halvex::kBlendModes[shader->blendMode].blendState);
}

void UseShader(cGraphicsResources& resources, const Halvex::CShader& shader, std::uint8_t blendMode) {
  if (blendMode >= Halvex::kBlendModeCount) return void(resources.currentLayouts = nullptr);  // draws nothing
  if (ShaderIsCurrent(resources, shader, blendMode)) return;
  const Halvex::CVertexShader* vertex = shader.vertexShader.get();
  Gfx::SetVertexShader(vertex && vertex->data ? vertex->data->shader.get() : nullptr);
  resources.currentLayouts = vertex ? vertex->inputLayout.get() : nullptr;
  SetShaderAndBlend(shader.pixelShaders[blendMode].get());
}

void useBaseShader(cGraphicsResources& resources, std::uint32_t index, std::uint8_t blendMode) {
  if (index < resources.baseShaders.size() && resources.baseShaders[index])
    UseShader(resources, *resources.baseShaders[index], blendMode);
}

}  // namespace Ov
