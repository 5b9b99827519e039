#include "render/device/builtin_shaders.h"

#include "render/device/d3d11_graphics.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Brel {

namespace {

struct ShaderSource {
  const char* name;
  const char* text;
};

constexpr ShaderSource kShaderSources[] = {
#include "render/shader_sources.inc"
};

}  // namespace

std::string BuiltinShaderSource(std::string_view name, std::string_view defines) {
  for (const ShaderSource& source : kShaderSources) {
    if (name != source.name) continue;
    std::string text = source.text;
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos) return text;
    return text.substr(0, lineEnd + 1) + std::string(defines) + "#line 2\n" + text.substr(lineEnd + 1);
  }
  return {};
}

namespace {

const gpu::ShaderInput kPosition{"POSITION", 0, "in_position"};
const gpu::ShaderInput kTexcoord{"TEXCOORD", 0, "in_texcoord"};
const gpu::ShaderInput kColor{"COLOR", 0, "in_color"};
const gpu::ShaderInput kBlendWeight{"BLENDWEIGHT", 0, "in_blend_weight"};
const gpu::ShaderInput kBlendIndices{"BLENDINDICES", 0, "in_blend_indices"};
const std::vector<gpu::ShaderSlot> kVertexConstants0 = {{"BRCBuffer0", 0}};
const std::vector<gpu::ShaderSlot> kSkinConstants = {{"BRCBuffer0", 0}, {"BRCBuffer1", 1}};
const std::vector<gpu::ShaderSlot> kPixelConstants0 = {{"BRCPixelBuffer0", 0}};

// Built-in input layouts as element tables: slot, offset, format code, -, semantic code, index.
constexpr InputElementRecord kPositionOnly[] = {{0, 0, kInputFloat3, 0, kSemanticPosition, 0}};
constexpr InputElementRecord kPositionTexcoord[] = {{0, 0, kInputFloat3, 0, kSemanticPosition, 0},
                                                    {0, 12, kInputFloat2, 0, kSemanticTexcoord, 0}};
constexpr InputElementRecord kPositionColorTexcoord[] = {{0, 0, kInputFloat3, 0, kSemanticPosition, 0},
                                                         {0, 12, kInputUNorm4, 0, kSemanticColor, 0},
                                                         {0, 16, kInputFloat2, 0, kSemanticTexcoord, 0}};
constexpr InputElementRecord kPositionColorTexcoord3[] = {{0, 0, kInputFloat3, 0, kSemanticPosition, 0},
                                                          {0, 12, kInputUNorm4, 0, kSemanticColor, 0},
                                                          {0, 16, kInputFloat3, 0, kSemanticTexcoord, 0}};
constexpr InputElementRecord kPositionTexcoordStreams[] = {{0, 0, kInputFloat3, 0, kSemanticPosition, 0},
                                                           {1, 0, kInputFloat2, 0, kSemanticTexcoord, 0}};
constexpr InputElementRecord kSkinnedStreams[] = {{0, 0, kInputFloat3, 0, kSemanticPosition, 0},
                                                  {1, 0, kInputFloat2, 0, kSemanticTexcoord, 0},
                                                  {2, 0, kInputFloat3, 0, kSemanticBlendWeight, 0},
                                                  {2, 12, kInputUInt4, 0, kSemanticBlendIndices, 0}};

struct LayoutRecipe {
  BuiltinInputLayout layout;
  const InputElementRecord* table;
  std::uint32_t count;
  BuiltinVertexShader shader;
};
constexpr LayoutRecipe kLayoutRecipes[] = {
    {BuiltinInputLayout::Position, kPositionOnly, 1, BuiltinVertexShader::Solid},
    {BuiltinInputLayout::PositionUv, kPositionTexcoord, 2, BuiltinVertexShader::Textured},
    {BuiltinInputLayout::PositionColorUv, kPositionColorTexcoord, 3, BuiltinVertexShader::VertexColored},
    {BuiltinInputLayout::PositionColorUvw, kPositionColorTexcoord3, 3, BuiltinVertexShader::Text},
    {BuiltinInputLayout::PositionUvStreams, kPositionTexcoordStreams, 2, BuiltinVertexShader::Textured},
    {BuiltinInputLayout::SkinnedStreams, kSkinnedStreams, 4, BuiltinVertexShader::SkinnedTextured4},
};

bool SameSlots(const std::vector<gpu::ShaderSlot>& a, const std::vector<gpu::ShaderSlot>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const gpu::ShaderSlot& x, const gpu::ShaderSlot& y) {
                      return x.name == y.name && x.slot == y.slot;
                    });
}

bool SameDescription(const gpu::PixelShaderDesc& a, const gpu::PixelShaderDesc& b) {
  return a.source == b.source && SameSlots(a.constantBuffers, b.constantBuffers) &&
         SameSlots(a.textures, b.textures);
}

}  // namespace

gpu::VertexShaderDesc BuiltinVertexShaderDesc(int index) {
  using enum BuiltinVertexShader;
  gpu::VertexShaderDesc d;
  if (index < 0 || index >= kBuiltinVertexShaders) return d;
  const auto shader = BuiltinVertexShader(index);
  if (shader == ClipPassthrough) {
    d.source = BuiltinShaderSource("clip_passthrough.vert", "");
    d.inputs = {kPosition, kTexcoord};
  } else if (shader <= Text) {
    static constexpr const char* kDefines[] = {"#define TEXCOORD_SIZE 0\n", "#define TEXCOORD_SIZE 2\n",
                                               "#define VERTEX_COLOR\n#define TEXCOORD_SIZE 2\n",
                                               "#define VERTEX_COLOR\n#define TEXCOORD_SIZE 3\n"};
    const char* defines = kDefines[index - int(Solid)];
    d.source = BuiltinShaderSource("transformed.vert", defines);
    d.inputs = {kPosition};
    if (shader >= VertexColored) d.inputs.push_back(kColor);
    if (shader >= Textured) d.inputs.push_back(kTexcoord);
    d.constantBuffers = kVertexConstants0;
    // mat_wvp at byte 0, the colour at byte 64 of constant buffer 0.
    d.clipSpaceForm = {.source = BuiltinShaderSource("transformed.vert",
                                                     std::string(defines) + "#define CLIP_SPACE_INPUT\n"),
                       .matrixOffset = 0,
                       .copiedOffset = 64,
                       .copiedFloats = 4};
  } else if (shader <= SkinnedTextured4) {
    const bool textured = shader >= SkinnedTextured1;
    const int bones = (index - int(Skinned1)) % 4 + 1;
    std::string defines = "#define BONES " + std::to_string(bones) + "\n";
    if (textured) defines += "#define TEXTURED\n";
    d.source = BuiltinShaderSource("skinned.vert", defines);
    d.inputs = {kPosition};
    if (textured) d.inputs.push_back(kTexcoord);
    d.inputs.push_back(kBlendWeight);
    d.inputs.push_back(kBlendIndices);
    d.constantBuffers = kSkinConstants;
  } else {
    d.source = BuiltinShaderSource("blur_taps.vert", "");
    d.inputs = {kPosition, kTexcoord};
    d.constantBuffers = kVertexConstants0;
  }
  return d;
}

gpu::PixelShaderDesc BuiltinPixelShaderDesc(int index) {
  gpu::PixelShaderDesc d;
  if (index < 0 || index >= kBuiltinPixelShaders) return d;
  const auto kind = BuiltinPixelKind(index / 2);
  const bool variant = index % 2 != 0;
  switch (kind) {
    case BuiltinPixelKind::Color: d.source = BuiltinShaderSource("color.frag", ""); break;
    case BuiltinPixelKind::Textured:
    case BuiltinPixelKind::TexturedCutout: {
      std::string defines;
      if (variant) defines += "#define REPLACE_RGB\n";
      if (kind == BuiltinPixelKind::TexturedCutout) defines += "#define DISCARD_ZERO_ALPHA\n";
      d.source = BuiltinShaderSource("textured.frag", defines);
      d.textures = {{"tex", 0}};
      break;
    }
    case BuiltinPixelKind::Blur:
      d.source = BuiltinShaderSource("blur.frag", "");
      d.textures = {{"tex0", 0}};
      d.constantBuffers = kPixelConstants0;
      break;
    case BuiltinPixelKind::BrightPass:
      d.source = BuiltinShaderSource("bright_pass.frag", "");
      d.textures = {{"tex0", 0}};
      d.constantBuffers = kPixelConstants0;
      break;
    case BuiltinPixelKind::BloomCompose1:
    case BuiltinPixelKind::BloomCompose2:
    case BuiltinPixelKind::BloomCompose3:
      d.source = BuiltinShaderSource("bloom_compose.frag", "");
      d.textures = {{"tex0", 0}, {"tex1", 1}};
      d.constantBuffers = kPixelConstants0;
      break;
  }
  return d;
}

D3D11PixelShader* BuiltinShaders::Pixel(BuiltinPixelKind kind, std::uint32_t variant) const {
  const std::uint32_t index = 2 * std::uint32_t(kind) + variant;
  return index < pixel.size() ? pixel[index].get() : nullptr;
}

void CreateBuiltinShaders(BuiltinShaders& shaders) {
  for (int i = 0; i < kBuiltinVertexShaders; ++i)
    shaders.vertex[i] = D3D11Graphics::CreateVertexShader(BuiltinVertexShaderDesc(i));
  // Several indices describe the same shader; shader objects are immutable, so identical descriptions share
  // one compiled object instead of compiling it again.
  std::array<gpu::PixelShaderDesc, kBuiltinPixelShaders> pixelDescs;
  for (int i = 0; i < kBuiltinPixelShaders; ++i) {
    pixelDescs[i] = BuiltinPixelShaderDesc(i);
    int same = 0;
    while (same < i && !SameDescription(pixelDescs[same], pixelDescs[i])) ++same;
    shaders.pixel[i] = same < i ? shaders.pixel[same] : D3D11Graphics::CreatePixelShader(pixelDescs[i]);
  }
  for (const LayoutRecipe& recipe : kLayoutRecipes) {
    if (const D3D11VertexShader* shader = shaders.Vertex(recipe.shader))
      shaders.layouts[std::size_t(recipe.layout)] =
          D3D11Graphics::CreateInputLayout(recipe.table, recipe.count, *shader);
  }
}

}  // namespace Brel
