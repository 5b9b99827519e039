#include "effects/kinds/geometry/ring_programs.h"

#include <string>

#include "effects/runtime/graphics/effect_programs.h"

namespace Ov {

Halvex::ShaderDescription RingProgramDescription(std::uint32_t variant) {
  Halvex::ShaderDescription d;
  if (variant >= kRingVariants) return d;
  const std::uint32_t form = variant / 2;  // 0 colour, 1 texture, 2 mask and flow, 3 magnifier, 4 refraction
  const int texcoords = form == 2 ? 3 : (form == 1 || form == 4) ? 1 : 0;

  std::string defines = "#define TEXCOORDS " + std::to_string(texcoords) + "\n";
  if (variant % 2 == 1) defines += "#define BILLBOARD\n";
  if (form == 1 || form == 2) defines += "#define TEXTURED\n";
  if (form == 2) defines += "#define MASK_FLOW\n";
  if (form >= 3) defines += "#define SCREEN\n";
  if (form == 4) defines += "#define REFRACTION\n";
  defines += EffectShaderSource("ring_constants");

  d.vertex.source =
      Halvex::WithDefines(EffectShaderSource("ring.vert"), defines + EffectShaderSource("uv_rotate"));
  d.vertex.inputs = {{"POSITION", 0, "in_position"}, {"COLOR", 0, "in_color"}};
  static constexpr const char* kUvVariables[] = {"in_uv0", "in_uv1", "in_uv2"};
  for (int i = 0; i < texcoords; ++i)
    d.vertex.inputs.push_back({"TEXCOORD", std::uint32_t(i), kUvVariables[i]});
  d.vertex.constantBuffers = {{"HVXCBuffer0", 0}};
  d.pixelSource =
      Halvex::WithDefines(EffectShaderSource("ring.frag"), defines + EffectShaderSource("blend_shaping"));
  d.pixelConstants = {{"HVXCBuffer0", 0}};
  switch (form) {
    case 1: d.pixelTextures = {{"BaseTexture", 0}}; break;
    case 2: d.pixelTextures = {{"BaseTexture", 0}, {"MaskTexture", 1}, {"FlowTexture", 2}}; break;
    case 3: d.pixelTextures = {{"ScreenTexture", 0}}; break;
    case 4: d.pixelTextures = {{"ScreenTexture", 0}, {"OffsetTexture", 1}}; break;
    default: break;
  }
  return d;
}

}  // namespace Ov
