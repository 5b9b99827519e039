#pragma once

// The built-in shaders and input layouts, by the table indices all drawing code uses.
//
// Vertex shaders (constant buffer register 0 holds `mat_wvp` row-major and `color` unless noted):
//   0  clip-space position and uv passed through (full-screen filter passes; no constants)
//   1  position * mat_wvp, colour = color                          (solid rectangles)
//   2  as 1, uv passed                                             (sprites, numbers, trails, meshes)
//   3  as 2 with a vertex colour: colour = vertex colour * color    (rings, cylinders)
//   4  as 3 with a three-component uv                              (text)
//   5-8   skinned with 1-4 bone influences, colour = color (register 0: color; register 1: 160
//         float4 bone registers, bone i in registers 4i..4i+3)
//   9-12  as 5-8 with uv passed
//   13 blur taps: eight uv offsets uv - (2k+1) * c2.zw (register 0: weight[2], c2)
// Pixel shaders, index = 2 * kind + variant (the variants differ only for kinds 1 and 2):
//   0, 1   the colour
//   2      texture * colour               3  rgb = colour.rgb, a = texture.a
//   4      as 2, discarded at alpha 0     5  as 3, discarded at texture alpha 0
//   6, 7   blur sum of 16 taps            8, 9  bright pass
//   10-15  bloom compose (texture 1 * c0.x + texture 0)
// Input layouts (built-in element tables, validated against the shader named):
//   0 position (shader 1); 1 position, uv (shader 2); 2, 3 none; 4 position, colour, uv (shader 3);
//   5 position, colour, uvw (shader 4); 6 position in slot 0, uv in slot 1 (shader 2);
//   7 position, uv, bone weights and bone indices in slots 0, 1, 2 (shader 12)

#include "render/device/gpu_shaders.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace Brel {

inline constexpr int kBuiltinVertexShaders = 14;
inline constexpr int kBuiltinPixelShaders = 16;
inline constexpr int kBuiltinInputLayouts = 8;

struct BuiltinShaders {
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
