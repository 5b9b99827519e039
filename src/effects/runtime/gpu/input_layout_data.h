#pragma once

// Sets of vertex formats: each format's element table for the render module's input layouts and its
// four per-slot strides, built from element descriptions.

#include "render/device/d3d11_graphics.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Halvex {

// One element of a format as the engine describes it. A format is a run of these ended by one whose
// semantic is -1.
struct VertexElementDesc {
  std::int32_t semantic;  // 0 POSITION, 1 NORMAL, 2 TANGENT, 3 BINORMAL, 4 COLOR, 5 TEXCOORD, -1 end
  std::int32_t semanticIndex;
  std::int32_t format;  // 0 float, 1 float2, 2 float3, 3 float4, 4 four unsigned normalised bytes
  std::int32_t slot;    // 0-3; 4 marks an absent element kept for shape
  std::int32_t offset;  // -1 appends; otherwise the element's offset within its slot
};

inline constexpr std::int32_t kEndOfFormat = -1;
inline constexpr std::uint32_t kMaxFormatElements = 16;
inline constexpr std::uint32_t kInputSlots = 4;

struct VertexFormatTable {
  std::uint32_t count = 0;
  Brel::InputElementRecord elements[kMaxFormatElements] = {};
};

class CInputLayoutData {
 public:
  std::uint32_t count = 0;
  std::vector<VertexFormatTable> tables;
  std::vector<std::array<std::uint32_t, kInputSlots>> strides;

  // Slot-0 stride of `format`; 0 past the set.
  std::uint32_t stride(std::uint32_t format) const { return format < count ? strides[format][0] : 0; }
};

// Reads `formats` runs from `descriptions`. A run longer than the table keeps its first elements; a
// run missing its end (descriptions run out) ends the set there.
std::shared_ptr<CInputLayoutData> CreateInputLayoutData(std::span<const VertexElementDesc> descriptions,
                                                        std::uint32_t formats);

}  // namespace Halvex
