#include "effects/runtime/graphics/effect_programs.h"

#include <cstddef>

namespace Ov {

namespace {

struct ShaderSource {
  const char* name;
  const char* text;
};

constexpr ShaderSource kShaderSources[] = {
#include "effects/shader_sources.inc"
};

// What sets one variant apart; the sources read it as defines.
struct VariantRecipe {
  ConstantLayout layout;
  int texcoords;        // 0-3
  bool textured;        // samples the base texture
  bool intensity;       // rgb times mIntensity
  bool contrast;        // raised to mContrast
  const char* rotates;  // extra vertex-stage defines
};

constexpr VariantRecipe kRecipes[kShadingVariants] = {
    {ConstantLayout::kBase, 0, false, false, false, ""},
    {ConstantLayout::kBase, 1, true, false, false, ""},
    {ConstantLayout::kTexRot, 1, true, false, false, "#define ROTATE_BASE\n"},
    {ConstantLayout::kNone, 0, false, false, false, ""},
    {ConstantLayout::kNone, 1, true, false, false, ""},
    {ConstantLayout::kIntensity, 0, false, true, false, ""},
    {ConstantLayout::kIntensity, 1, true, true, false, ""},
    {ConstantLayout::kContrast, 0, false, true, true, ""},
    {ConstantLayout::kContrast, 1, true, true, true, ""},
    {ConstantLayout::kMask, 2, true, true, true, "#define ROTATE_BASE\n#define ROTATE_MASK\n"},
    {ConstantLayout::kMaskFlow, 3, true, true, true,
     "#define ROTATE_BASE\n#define ROTATE_MASK\n#define ROTATE_FLOW\n"},
    {ConstantLayout::kMaskFlow, 3, true, true, true,
     "#define ROTATE_BASE\n#define ROTATE_MASK\n#define ROTATE_FLOW\n#define MASK_OFFSET_PER_VERTEX\n"},
};

const char* BlockDefine(ConstantLayout layout) {
  switch (layout) {
    case ConstantLayout::kBase: return "#define CB_BASE\n";
    case ConstantLayout::kTexRot: return "#define CB_TEX_ROT\n";
    case ConstantLayout::kIntensity: return "#define CB_INTENSITY\n";
    case ConstantLayout::kContrast: return "#define CB_CONTRAST\n";
    case ConstantLayout::kMask: return "#define CB_MASK\n";
    case ConstantLayout::kMaskFlow: return "#define CB_MASK_FLOW\n";
    case ConstantLayout::kNone: break;
  }
  return "";
}

vemra::gpu::ShaderInput Input(const char* semantic, std::uint32_t index, const char* variable) {
  return {semantic, index, variable};
}

}  // namespace

ConstantLayout ConstantLayoutOf(std::uint32_t variant) {
  return variant < kShadingVariants ? kRecipes[variant].layout : ConstantLayout::kNone;
}

std::uint32_t ConstantLayoutSize(ConstantLayout layout) {
  switch (layout) {
    case ConstantLayout::kBase: return sizeof(cbBase);
    case ConstantLayout::kTexRot: return sizeof(cbTexRot);
    case ConstantLayout::kIntensity: return sizeof(cbIntensity);
    case ConstantLayout::kContrast: return sizeof(cbContrast);
    case ConstantLayout::kMask: return sizeof(cbMask);
    case ConstantLayout::kMaskFlow: return sizeof(cbMaskFlow);
    case ConstantLayout::kNone: break;
  }
  return 0;
}

std::string EffectShaderSource(const std::string& name) {
  for (const ShaderSource& source : kShaderSources)
    if (name == source.name) return source.text;
  return {};
}

Halvex::ShaderDescription EffectProgramDescription(std::uint32_t variant) {
  Halvex::ShaderDescription d;
  if (variant >= kShadingVariants) return d;
  const VariantRecipe& r = kRecipes[variant];
  const bool base = r.layout == ConstantLayout::kBase;

  std::string common = BlockDefine(r.layout);
  if (r.texcoords >= 1 && r.textured) common += "#define TEXTURED\n";
  if (r.texcoords >= 2) common += "#define MASK\n";
  if (r.texcoords >= 3) common += "#define FLOW\n";
  common += r.rotates;
  if (base) common += "#define BaseTexture gTexture\n";
  common += EffectShaderSource("constants");

  std::string vertexDefines = "#define TEXCOORDS " + std::to_string(r.texcoords) + "\n";
  if (base) vertexDefines += "#define BASE_COLOR\n";
  if (r.layout != ConstantLayout::kNone) vertexDefines += "#define TRANSFORM\n";
  d.vertex.source = Halvex::WithDefines(EffectShaderSource("effect.vert"), vertexDefines + common);
  d.vertex.inputs = {Input("POSITION", 0, "in_position"), Input("COLOR", 0, "in_color")};
  static constexpr const char* kUvVariables[] = {"in_uv0", "in_uv1", "in_uv2"};
  for (int i = 0; i < r.texcoords; ++i) d.vertex.inputs.push_back(Input("TEXCOORD", i, kUvVariables[i]));
  if (r.layout != ConstantLayout::kNone) {
    d.vertex.constantBuffers = {{"HVXCBuffer0", 0}};
    d.pixelConstants = {{"HVXCBuffer0", 0}};
  }

  std::string pixelDefines;
  if (r.intensity) pixelDefines += "#define INTENSITY\n";
  if (r.contrast) pixelDefines += "#define CONTRAST\n";
  d.pixelSource = Halvex::WithDefines(EffectShaderSource("effect.frag"),
                                      pixelDefines + common + EffectShaderSource("pixel_shaping"));
  if (r.textured) d.pixelTextures = {{base ? "gTexture" : "BaseTexture", 0}};
  if (r.texcoords >= 2) d.pixelTextures.push_back({"MaskTexture", 1});
  if (r.texcoords >= 3) d.pixelTextures.push_back({"FlowTexture", 2});
  return d;
}

}  // namespace Ov
