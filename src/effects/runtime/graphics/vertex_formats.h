#pragma once

// The vertex formats effects draw with: the 32 standard formats (index bits 0, 1 and 4 choose the
// position group, bit 2 adds a colour, bit 3 a texture coordinate) and the engine's own sets 0-5, one
// format each.

#include "effects/runtime/gpu/input_layout_data.h"
#include "effects/runtime/math/color.h"
#include "effects/runtime/math/vec3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ov {

inline constexpr std::uint32_t kStandardFormatCount = 32;
inline constexpr std::uint32_t kEngineFormatSets = 6;
// The standard formats the kinds write.
inline constexpr std::uint32_t kFormatPositionColor = 4;
inline constexpr std::uint32_t kFormatPositionColorUv = 12;
inline constexpr std::uint32_t kFormatPosition4Color = 21;
inline constexpr std::uint32_t kFormatPosition4ColorUv = 29;

// Vertex colours are the bytes red, green, blue, alpha of an ARGB colour.
struct VertexColor {
  std::uint8_t rgba[4] = {};

  constexpr VertexColor() = default;
  constexpr explicit VertexColor(Color c) : rgba{c.r(), c.g(), c.b(), c.a()} {}
};

// Standard format 4.
struct VertexPositionColor {
  Vec3 position;
  VertexColor color;
};
static_assert(sizeof(VertexPositionColor) == 16);

// Standard format 12.
struct VertexPositionColorUv {
  Vec3 position;
  VertexColor color;
  float u = 0.0f;
  float v = 0.0f;
};
static_assert(sizeof(VertexPositionColorUv) == 24);

// Element descriptions of the standard formats 0-31, each run ended by its end marker.
std::vector<Halvex::VertexElementDesc> StandardFormatDescriptions();
std::shared_ptr<Halvex::CInputLayoutData> CreateStandardLayouts();
// Engine set 0-5 as a one-format layout set; null past the sets.
std::shared_ptr<Halvex::CInputLayoutData> CreateEngineLayouts(std::uint32_t set);

}  // namespace Ov
