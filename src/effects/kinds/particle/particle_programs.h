#pragma once

// The cell-blending particle program (shader slot 15 of Ov::sEffect, on layout B) and its constants
// Ov::cbParticleTexAnm (constant slot 5): the current cell's texel fades into the next one's.

#include <cstddef>
#include <cstdint>

#include "effects/runtime/gpu/shaders.h"

namespace Ov {

class sEffect;

inline constexpr std::uint32_t kParticleTexAnmShaderSlot = 15;
inline constexpr std::uint32_t kParticleTexAnmConstantSlot = 5;

struct cbParticleTexAnm {
  float mWvpXf[4][4];
  float mIntensity[3];
  float mContrast;
};
static_assert(sizeof(cbParticleTexAnm) == 80 && offsetof(cbParticleTexAnm, mContrast) == 76);

Halvex::ShaderDescription ParticleTexAnmProgramDescription();

// Builds (release false) or drops the particle index buffers, the cell-blending program and its
// constant buffer in the effect singleton's slots.
void ParticleSharedBuffers(sEffect& effect, bool release);

}  // namespace Ov
