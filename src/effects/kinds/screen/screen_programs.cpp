#include "effects/kinds/screen/screen_programs.h"

#include <string>

#include "effects/kinds/play/effect.h"
#include "effects/runtime/graphics/effect_programs.h"
#include "effects/runtime/graphics/graphics_resources.h"

namespace Ov {
namespace {

vemra::gpu::ShaderInput Input(const char* semantic, std::uint32_t index, const char* variable) {
  return {semantic, index, variable};
}

// A program of the vertex and pixel sources `name`.vert and `name`.frag over the constants `constants`,
// the pixel stage shaped by the engine's blend-mode variants.
Halvex::ShaderDescription Describe(const std::string& name, const std::string& constants,
                                   const std::string& defines) {
  Halvex::ShaderDescription d;
  const std::string common = defines + EffectShaderSource(constants);
  d.vertex.source = Halvex::WithDefines(EffectShaderSource(name + ".vert"), common);
  d.vertex.inputs = {Input("POSITION", 0, "in_position"), Input("COLOR", 0, "in_color")};
  d.vertex.constantBuffers = {{"HVXCBuffer0", 0}};
  d.pixelSource =
      Halvex::WithDefines(EffectShaderSource(name + ".frag"), common + EffectShaderSource("blend_shaping"));
  d.pixelConstants = {{"HVXCBuffer0", 0}};
  return d;
}

void Build(sEffect& effect, std::uint32_t shaderSlot, const Halvex::ShaderDescription& description) {
  const cGraphicsResources* graphics = effect.graphics();
  effect.shaders[shaderSlot] =
      Halvex::CreateShader(description, graphics ? graphics->standardLayouts.get() : nullptr);
}

}  // namespace

Halvex::ShaderDescription RippleProgramDescription() {
  Halvex::ShaderDescription d = Describe("ripple", "ripple_constants", "#define TEXTURED\n");
  d.vertex.inputs.push_back(Input("TEXCOORD", 0, "in_uv0"));
  d.pixelTextures = {{"BaseTexture", 0}};
  return d;
}

Halvex::ShaderDescription FxLineProgramDescription(bool speedLines) {
  return Describe("fx_line", "fx_line_constants", speedLines ? "#define SPEED_LINES\n" : "");
}

void RippleSharedBuffers(sEffect& effect, bool release) {
  if (release) {
    effect.shaders[kRippleShaderSlot].reset();
    effect.constantBuffers[kRippleConstantSlot].reset();
    return;
  }
  Build(effect, kRippleShaderSlot, RippleProgramDescription());
  effect.constantBuffers[kRippleConstantSlot] = Halvex::CreateConstantBuffer(sizeof(cbRipple));
}

void FxLineSharedBuffers(sEffect& effect, bool release) {
  if (release) {
    effect.shaders[kFocusLineShaderSlot].reset();
    effect.shaders[kSpeedLineShaderSlot].reset();
    effect.constantBuffers[kFxLineConstantSlot].reset();
    return;
  }
  Build(effect, kFocusLineShaderSlot, FxLineProgramDescription(false));
  Build(effect, kSpeedLineShaderSlot, FxLineProgramDescription(true));
  effect.constantBuffers[kFxLineConstantSlot] = Halvex::CreateConstantBuffer(sizeof(cbFxLine));
}

}  // namespace Ov
