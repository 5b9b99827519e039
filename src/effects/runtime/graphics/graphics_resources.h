#pragma once

// What the effects graphics keeps besides its singleton: the standard vertex formats, the two per-frame
// buffer pools, the base shader set with its constant buffer, the static vertex buffer, the index buffers
// tasks of one shape share, and the drawing state the kinds share (the current vertex program's layouts
// and the format the next draw binds).
// The host owns one for as long as effects are drawn and hands it to Ov::sGraphics; the draw
// functions below take it rather than reaching for a global.

#include "effects/runtime/gpu/buffers.h"
#include "effects/runtime/gpu/shaders.h"
#include "effects/runtime/graphics/shared_index_buffers.h"
#include "effects/runtime/graphics/temp_buffer_pool.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Ov {

class cGraphicsResources {
 public:
  static constexpr std::uint32_t kVertexPoolBytes = 1u << 20;
  static constexpr std::uint32_t kIndexPoolBytes = 256u << 10;
  // The current layout index when nothing may be drawn (a refused map).
  static constexpr std::uint32_t kNoLayout = 0xFFFFFFFFu;

  // Makes everything on the render module's device, which must be created with its resources.
  cGraphicsResources();
  cGraphicsResources(const cGraphicsResources&) = delete;
  cGraphicsResources& operator=(const cGraphicsResources&) = delete;

  std::shared_ptr<Halvex::CInputLayoutData> standardLayouts;
  cTempBufferPool vertexPool{Halvex::kBindVertex, kVertexPoolBytes};
  cTempBufferPool indexPool{Halvex::kBindIndex, kIndexPoolBytes};
  std::array<std::shared_ptr<Halvex::CShader>, 2> baseShaders;
  std::shared_ptr<Halvex::CConstantBuffer> baseConstants;        // 80 bytes, layout cbBase
  std::shared_ptr<Halvex::CImmutableBuffer> staticVertexBuffer;  // floats 0, 0, 0, 0, 1, 1, 1, 1
  cSharedIndexBuffers sharedIndices;

  // The layouts of the vertex program last made current, and the entry the next draw binds.
  const Halvex::CInputLayout* currentLayouts = nullptr;
  std::uint32_t currentLayoutIndex = 0;
  // The first vertex of the last map, counted from where the vertex buffer is bound: pool maps keep one
  // binding per buffer and stride and pass their place in the draw instead of binding again.
  std::uint32_t baseVertex = 0;
};

// Primitive kinds: 0 point list, 1 line list, 2 triangle list, 3 triangle strip, 4 line strip.
inline constexpr std::uint32_t kPrimitiveKinds = 5;

// `count` vertices of format `index` of `set` from the vertex pool, bound to input slot 0 (from
// `baseVertex`) and mapped; returns where to write them. The caller unmaps (UnmapTempVB) after writing;
// the unmap reaches the context with the next draw, or the next map or reset. Null, with nothing drawn
// until the next map, when the request is refused or cannot be mapped.
std::uint8_t* MapTempVB(cGraphicsResources& resources, std::uint32_t count,
                        const Halvex::CInputLayoutData* set, std::uint32_t index);
// The same, answering the allocation in `allocation`: several draws may write their vertices in one map,
// and the later ones come back to theirs with BindTempVB.
std::uint8_t* MapTempVB(cGraphicsResources& resources, std::uint32_t count,
                        const Halvex::CInputLayoutData* set, std::uint32_t index,
                        cTempBufferPool::Allocation& allocation);
// Binds the vertices from `firstVertex` on of an allocation of format `index` of `set`, mapped since the
// pool's last reset, as MapTempVB bound its first, for a draw of what was written there.
void BindTempVB(cGraphicsResources& resources, const cTempBufferPool::Allocation& allocation,
                const Halvex::CInputLayoutData& set, std::uint32_t index, std::uint32_t firstVertex);
void UnmapTempVB(cGraphicsResources& resources);
// `count` 16-bit indices from the index pool, bound and mapped; the caller unmaps (UnmapTempIB).
std::uint16_t* MapTempIB(cGraphicsResources& resources, std::uint32_t count);
void UnmapTempIB(cGraphicsResources& resources);
// Line-list indices of a polyline of n points, written and unmapped; returns their count 2n - 2 (0
// for fewer than two points or a refused map).
std::uint32_t MapLineListIndices(cGraphicsResources& resources, std::uint32_t points);
// Binds an immutable vertex buffer of standard format 4 (16-byte vertices) at offset 0.
void BindStaticVB(cGraphicsResources& resources, const Halvex::CImmutableBuffer& buffer);
// Whether the program and blend state UseShader would bind are all bound already, as most draws of a
// kind find them: inline, so that such a draw makes no call (the binders' own checks cost several).
inline bool ShaderIsCurrent(const cGraphicsResources& resources, const Halvex::CShader& shader,
                            std::uint8_t blendMode) {
  if (blendMode >= Halvex::kBlendModeCount) return false;
  const Halvex::CVertexShader* vertex = shader.vertexShader.get();
  const Halvex::CPixelShader* pixel = shader.pixelShaders[blendMode].get();
  if (vertex == nullptr || pixel == nullptr || resources.currentLayouts != vertex->inputLayout.get() ||
      pixel->blendMode >= Halvex::kBlendModeCount)
    return false;
  const Brel::D3D11VertexShader* vs = vertex->data ? vertex->data->shader.get() : nullptr;
  const Brel::D3D11PixelShader* ps = pixel->data ? pixel->data->shader.get() : nullptr;
  const Brel::BoundStateCache& cache = Brel::D3D11Graphics::State().cache;
  return vs != nullptr && ps != nullptr && cache.vertexShader.Holds(vs->shader) &&
         cache.pixelShader.Holds(ps->shader) &&
         cache.blendIndex == Halvex::kBlendModes[pixel->blendMode].blendState;
}
// Makes a shading program's vertex program and layouts current, with its pixel program for the mode. An
// unknown mode (14 or more) makes nothing current, and nothing is drawn until a program is.
void UseShader(cGraphicsResources& resources, const Halvex::CShader& shader, std::uint8_t blendMode);
// The base set's program 0 or 1.
void useBaseShader(cGraphicsResources& resources, std::uint32_t index, std::uint8_t blendMode);
// The pixel program, and the blend state its mode draws with, through the render module's cache.
void SetShaderAndBlend(const Halvex::CPixelShader* shader);

// Vertices of standard format `Format` (or, with a layout set, of its format `index`), unmapped at scope
// end. `data()` is null when the map was refused.
class cScopedMapTempVBIL {
 public:
  cScopedMapTempVBIL(cGraphicsResources& resources, std::uint32_t count, const Halvex::CInputLayoutData* set,
                     std::uint32_t index)
      : resources_(resources), data_(MapTempVB(resources, count, set, index)) {}
  ~cScopedMapTempVBIL() { UnmapTempVB(resources_); }
  cScopedMapTempVBIL(const cScopedMapTempVBIL&) = delete;
  cScopedMapTempVBIL& operator=(const cScopedMapTempVBIL&) = delete;

  template <class Vertex = std::uint8_t>
  Vertex* data() const {
    return reinterpret_cast<Vertex*>(data_);
  }

 private:
  cGraphicsResources& resources_;
  std::uint8_t* data_;
};

template <std::uint32_t Format>
class cScopedMapTempVB : public cScopedMapTempVBIL {
 public:
  cScopedMapTempVB(cGraphicsResources& resources, std::uint32_t count)
      : cScopedMapTempVBIL(resources, count, resources.standardLayouts.get(), Format) {}
};

class cScopedMapTempIB {
 public:
  cScopedMapTempIB(cGraphicsResources& resources, std::uint32_t count)
      : resources_(resources), data_(MapTempIB(resources, count)) {}
  ~cScopedMapTempIB() { UnmapTempIB(resources_); }
  cScopedMapTempIB(const cScopedMapTempIB&) = delete;
  cScopedMapTempIB& operator=(const cScopedMapTempIB&) = delete;
  std::uint16_t* data() const { return data_; }

 private:
  cGraphicsResources& resources_;
  std::uint16_t* data_;
};

}  // namespace Ov
