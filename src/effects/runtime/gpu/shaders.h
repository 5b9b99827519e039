#pragma once

// Shading programs: one vertex program with an input layout per vertex format of a set, and one
// pixel-program object per blend mode, made from the program of that mode's pixel variant.

#include "effects/runtime/gpu/blend_modes.h"
#include "effects/runtime/gpu/input_layout_data.h"
#include "render/device/d3d11_graphics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Halvex {

// What a shading program is made from: the vertex stage as the GPU layer takes it, and one pixel
// source compiled once per pixel program with PIXEL_VARIANT defined as its index (0 to programs - 1).
struct ShaderDescription {
  vemra::gpu::VertexShaderDesc vertex;
  std::string pixelSource;  // GLSL, #version line first
  std::vector<vemra::gpu::ShaderSlot> pixelConstants;
  std::vector<vemra::gpu::ShaderSlot> pixelTextures;
  std::uint32_t pixelPrograms = kPixelVariantCount;
};

class CVertexShaderData {
 public:
  std::shared_ptr<Brel::D3D11VertexShader> shader;
};

// One layout per format of the set; an entry's layout is null where the format does not fit.
class CInputLayout {
 public:
  std::shared_ptr<CVertexShaderData> shaderData;
  std::uint32_t reserved[2] = {};
  std::vector<std::shared_ptr<Brel::D3D11InputLayout>> layouts;
  std::uint32_t count = 0;
};

class CVertexShader {
 public:
  std::shared_ptr<CVertexShaderData> data;
  std::shared_ptr<CInputLayout> inputLayout;
};

class CPixelShaderData {
 public:
  std::shared_ptr<Brel::D3D11PixelShader> shader;
};

class CPixelShader {
 public:
  std::shared_ptr<CPixelShaderData> data;
  std::uint32_t blendMode = 0;
};

class CShader {
 public:
  std::shared_ptr<CVertexShader> vertexShader;
  std::array<std::shared_ptr<CPixelShader>, kBlendModeCount> pixelShaders;
};

// `source` with `defines` placed after its #version line.
std::string WithDefines(const std::string& source, const std::string& defines);

// Layouts are made for every format of `layouts`; null makes none. Objects the device refuses stay
// empty inside their wrappers.
std::shared_ptr<CShader> CreateShader(const ShaderDescription& description, const CInputLayoutData* layouts);

}  // namespace Halvex
