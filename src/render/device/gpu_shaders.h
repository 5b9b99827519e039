#pragma once

// Shaders and input layouts as the engine holds them, and the compact input-element table that
// input layouts are described with.

#include "platform/gpu/device.h"

#include <cstdint>
#include <memory>

namespace Brel {

namespace gpu = vemra::gpu;

// Keeps the shader's description (source and input signature) so that input layouts can be made
// against it later.
class D3D11VertexShader {
 public:
  std::shared_ptr<gpu::VertexShader> shader;
};

class D3D11PixelShader {
 public:
  std::shared_ptr<gpu::PixelShader> shader;
};

// `layout` is null when the element table did not match the shader; binding it binds no layout.
class D3D11InputLayout {
 public:
  std::shared_ptr<gpu::InputLayout> layout;
};

// One element of a compact input-element table (8 bytes, fields in this order):
//   slot, byte offset within the slot's vertex, format code, (unused), semantic code, semantic index.
// Format codes: 0 R32_FLOAT, 1 R32G32_FLOAT, 2 R32G32B32_FLOAT, 3 R32G32B32A32_FLOAT,
//   4, 5, 6 R8G8B8A8_UNORM, 7 four unsigned bytes reaching the shader as integers (bone indices).
// Semantic codes: 0 POSITION, 1 COLOR, 2 NORMAL, 3 TANGENT, 4 BINORMAL, 5 PSIZE, 6 BLENDWEIGHT,
//   7 BLENDINDICES, 8 TEXCOORD.
struct InputElementRecord {
  std::uint16_t slot = 0;
  std::uint16_t offset = 0;
  std::uint8_t format = 0;
  std::uint8_t unused = 0;
  std::uint8_t semantic = 0;
  std::uint8_t semanticIndex = 0;
};
static_assert(sizeof(InputElementRecord) == 8);

inline constexpr std::uint32_t kMaxInputElements = 18;

enum InputFormatCode : std::uint8_t {
  kInputFloat1 = 0,
  kInputFloat2 = 1,
  kInputFloat3 = 2,
  kInputFloat4 = 3,
  kInputUNorm4 = 4,
  kInputUInt4 = 7,
};
enum InputSemanticCode : std::uint8_t {
  kSemanticPosition = 0,
  kSemanticColor = 1,
  kSemanticNormal = 2,
  kSemanticTangent = 3,
  kSemanticBinormal = 4,
  kSemanticPointSize = 5,
  kSemanticBlendWeight = 6,
  kSemanticBlendIndices = 7,
  kSemanticTexcoord = 8,
};

// Semantic name of a code, null for an unknown code.
const char* InputSemanticName(std::uint8_t code);

}  // namespace Brel
