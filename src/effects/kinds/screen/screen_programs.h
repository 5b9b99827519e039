#pragma once

// The screen kinds' own shading programs and the constants they read: RIPPLE's (shader slot 11 of
// Ov::sEffect, constant slot 2) and FXLINE's focus wedges and speed lines (slots 13 and 14, constant
// slot 4), in GLSL, shaped for their blend mode as the engine's programs are.

#include <cstddef>
#include <cstdint>

#include "effects/runtime/gpu/shaders.h"

namespace Ov {

class sEffect;

inline constexpr std::uint32_t kRippleShaderSlot = 11;
inline constexpr std::uint32_t kRippleConstantSlot = 2;
inline constexpr std::uint32_t kFocusLineShaderSlot = 13;
inline constexpr std::uint32_t kSpeedLineShaderSlot = 14;
inline constexpr std::uint32_t kFxLineConstantSlot = 4;

struct cbRipple {
  float mWvpXf[4][4];
  float mAmplitude;
  float mFrequency;
  float mPhase;
  float mAspect;
  float mCenter[2];
  float unwritten[2];
};
static_assert(sizeof(cbRipple) == 96 && offsetof(cbRipple, mCenter) == 80);

struct cbFxLine {
  float mWvpXf[4][4];
  float mWorldMatrix[4][4];
  float mIntensity[3];
  float mAlpha;
  float mContrast;
  float mScreenHeight;
  float mSpace;
  std::uint32_t mRandomSeed;
};
static_assert(sizeof(cbFxLine) == 160 && offsetof(cbFxLine, mRandomSeed) == 156);

Halvex::ShaderDescription RippleProgramDescription();
Halvex::ShaderDescription FxLineProgramDescription(bool speedLines);

// Builds (release false) or drops the programs and constant buffers of RIPPLE or FXLINE in the effect
// singleton's slots, on the standard vertex formats of its graphics.
void RippleSharedBuffers(sEffect& effect, bool release);
void FxLineSharedBuffers(sEffect& effect, bool release);

}  // namespace Ov
