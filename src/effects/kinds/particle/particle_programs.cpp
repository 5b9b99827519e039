#include "effects/kinds/particle/particle_programs.h"

#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/play/effect.h"
#include "effects/runtime/gpu/buffers.h"
#include "effects/runtime/graphics/effect_programs.h"

namespace Ov {

Halvex::ShaderDescription ParticleTexAnmProgramDescription() {
  Halvex::ShaderDescription d;
  const std::string common = "#define TEXTURED\n" + EffectShaderSource("particle_tex_anm_constants");
  d.vertex.source = Halvex::WithDefines(EffectShaderSource("particle_tex_anm.vert"), common);
  // Layout B's texcoords: 0 the previous cell, 1 the current, 2 the next, 3 the fraction. Every
  // element of the layout needs an input, the unused one too.
  d.vertex.inputs = {{"POSITION", 0, "in_position"}, {"COLOR", 0, "in_color"},
                     {"TEXCOORD", 0, "in_uv0"},      {"TEXCOORD", 1, "in_uv1"},
                     {"TEXCOORD", 2, "in_uv2"},      {"TEXCOORD", 3, "in_fraction"}};
  d.vertex.constantBuffers = {{"HVXCBuffer0", 0}};
  d.pixelSource = Halvex::WithDefines(EffectShaderSource("particle_tex_anm.frag"),
                                      common + EffectShaderSource("blend_shaping"));
  d.pixelConstants = {{"HVXCBuffer0", 0}};
  d.pixelTextures = {{"BaseTexture", 0}};
  return d;
}

void ParticleSharedBuffers(sEffect& effect, bool release) {
  ParticleIndexBuffers(effect, release);
  if (release) {
    effect.shaders[kParticleTexAnmShaderSlot].reset();
    effect.constantBuffers[kParticleTexAnmConstantSlot].reset();
    return;
  }
  effect.shaders[kParticleTexAnmShaderSlot] =
      Halvex::CreateShader(ParticleTexAnmProgramDescription(), effect.layoutB.get());
  effect.constantBuffers[kParticleTexAnmConstantSlot] =
      Halvex::CreateConstantBuffer(sizeof(cbParticleTexAnm));
}

}  // namespace Ov
