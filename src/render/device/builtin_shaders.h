#pragma once

// The built-in shaders and input layouts. Each name's value is its index in its table; drawing code
// takes them by name through BuiltinShaders' accessors.

#include "render/device/gpu_shaders.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Brel {

// Vertex shaders. Constant buffer register 0 holds `mat_wvp` row-major and `color` unless noted.
enum class BuiltinVertexShader : std::uint8_t {
  ClipPassthrough,  // clip-space position and uv passed through (full-screen passes; no constants)
  Solid,            // position * mat_wvp, colour = color (solid rectangles)
  Textured,         // as Solid, uv passed (sprites, numbers, trails, meshes)
  VertexColored,    // as Textured with a vertex colour: colour = vertex colour * color (rings, cylinders)
  Text,             // as VertexColored with a three-component uv
  // Skinned with 1-4 bone influences, colour = color (register 0: color; register 1: 160 float4 bone
  // registers, bone i in registers 4i..4i+3); then the same with uv passed.
  Skinned1,
  Skinned2,
  Skinned3,
  Skinned4,
  SkinnedTextured1,
  SkinnedTextured2,
  SkinnedTextured3,
  SkinnedTextured4,
  BlurTaps,  // eight uv offsets uv - (2k+1) * c2.zw (register 0: weight[2], c2)
};

// Pixel shaders come in pairs: a kind and its variant 0 or 1 (BuiltinShaders::Pixel). The variants
// differ only for the textured kinds, where 1 takes rgb from the colour and alpha from the texture.
enum class BuiltinPixelKind : std::uint8_t {
  Color,           // the colour
  Textured,        // texture * colour
  TexturedCutout,  // as Textured, discarded at alpha 0 (variant 1: at texture alpha 0)
  Blur,            // blur sum of 16 taps
  BrightPass,      // bright pass
  BloomCompose1,   // bloom compose of one level (texture 1 * c0.x + texture 0)
  BloomCompose2,   // the same for two
  BloomCompose3,   // and three levels
};

// Input layouts, each validated against the vertex shader named. Entries 2 and 3 are never made.
enum class BuiltinInputLayout : std::uint8_t {
  Position = 0,           // position (Solid)
  PositionUv = 1,         // position, uv (Textured)
  PositionColorUv = 4,    // position, colour, uv (VertexColored)
  PositionColorUvw = 5,   // position, colour, uvw (Text)
  PositionUvStreams = 6,  // position in slot 0, uv in slot 1 (Textured)
  SkinnedStreams = 7,     // position, uv, bone weights and bone indices in slots 0, 1, 2 (SkinnedTextured4)
};

inline constexpr int kBuiltinVertexShaders = int(BuiltinVertexShader::BlurTaps) + 1;
inline constexpr int kBuiltinPixelShaders = 2 * (int(BuiltinPixelKind::BloomCompose3) + 1);
inline constexpr int kBuiltinInputLayouts = int(BuiltinInputLayout::SkinnedStreams) + 1;

struct BuiltinShaders {
  D3D11VertexShader* Vertex(BuiltinVertexShader name) const { return vertex[std::size_t(name)].get(); }
  // Pixel shader 2 * kind + variant; null past the table.
  D3D11PixelShader* Pixel(BuiltinPixelKind kind, std::uint32_t variant = 0) const;
  D3D11InputLayout* Layout(BuiltinInputLayout name) const { return layouts[std::size_t(name)].get(); }

  std::array<std::shared_ptr<D3D11VertexShader>, kBuiltinVertexShaders> vertex;
  std::array<std::shared_ptr<D3D11PixelShader>, kBuiltinPixelShaders> pixel;
  std::array<std::shared_ptr<D3D11InputLayout>, kBuiltinInputLayouts> layouts;
};

// The GLSL source shaders/<name>.glsl (name "text.frag") with `defines` placed after its #version
// line; empty when there is no such file.
std::string BuiltinShaderSource(std::string_view name, std::string_view defines);

// The GLSL description of built-in shader `index`.
gpu::VertexShaderDesc BuiltinVertexShaderDesc(int index);
gpu::PixelShaderDesc BuiltinPixelShaderDesc(int index);

// Makes the vertex shaders, the pixel shaders, then the input layouts. Entries that fail stay null.
void CreateBuiltinShaders(BuiltinShaders& shaders);

}  // namespace Brel
