#pragma once

// The effect shading programs: variants 0 and 1 (the base set) and 2-11, described in GLSL for
// Halvex::CreateShader, and the constant layouts they read, laid out as the programs' std140 blocks.

#include "effects/runtime/gpu/shaders.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ov {

inline constexpr std::uint32_t kShadingVariants = 12;

// Constant layouts (the one block "HVXCBuffer0" of a program), in bytes as the programs read them.
struct cbBase {
  float mMatrix[4][4];
  float mBaseColor[4];
};
struct cbTexRot {
  float mWvpXf[4][4];
  float mUvRotBase;
  float pad[3];
};
struct cbIntensity {
  float mWvpXf[4][4];
  float mIntensity[3];
  float mUvRotBase;
};
struct cbContrast {
  float mWvpXf[4][4];
  float mIntensity[3];
  float mContrast;
  float mUvRotBase;
  float pad[3];
};
struct cbMask {
  float mWvpXf[4][4];
  float mIntensity[3];
  float mContrast;
  float mMaskOffset;
  float mUvRotBase;
  float mUvRotMask;
  float pad;
};
struct cbMaskFlow {
  float mWvpXf[4][4];
  float mIntensity[3];
  float mContrast;
  float mMaskOffset;
  float mFlowAmplitude;
  float mUvRotBase;
  float mUvRotMask;
  float mUvRotFlow;
  float pad[3];
};
// The distortion program's constants (96 bytes with the buffer's tail): the view direction is three
// floats at 68, where a std140 vec3 could not sit.
struct cbDirDist {
  float mWvpXf[4][4];
  float mUvRotOfs;
  float mEye[3];
  float mAmplitude[2];
  float pad[2];
};
static_assert(sizeof(cbDirDist) == 96 && offsetof(cbDirDist, mEye) == 68 &&
              offsetof(cbDirDist, mAmplitude) == 80);
static_assert(sizeof(cbBase) == 80 && sizeof(cbTexRot) == 80 && sizeof(cbIntensity) == 80);
static_assert(sizeof(cbContrast) == 96 && sizeof(cbMask) == 96 && sizeof(cbMaskFlow) == 112);
static_assert(offsetof(cbContrast, mUvRotBase) == 80 && offsetof(cbMask, mUvRotMask) == 88);
static_assert(offsetof(cbMaskFlow, mFlowAmplitude) == 84 && offsetof(cbMaskFlow, mUvRotFlow) == 96);

// Which of `sGraphics::constantBuffers` a variant fills.
enum class ConstantLayout : std::uint8_t { kNone, kTexRot, kIntensity, kContrast, kMask, kMaskFlow, kBase };
ConstantLayout ConstantLayoutOf(std::uint32_t variant);
// Byte size of a layout (0 for none).
std::uint32_t ConstantLayoutSize(ConstantLayout layout);

// The GLSL source shaders/<name>.glsl ("effect.vert"); empty when there is none.
std::string EffectShaderSource(const std::string& name);

// Variant 0-11; variants past 11 describe nothing (empty sources).
Halvex::ShaderDescription EffectProgramDescription(std::uint32_t variant);
// The distortion program for vertices of layout A: the screen picture at pixel slot 0 bent by the
// offset texture at slot 1, constants cbDirDist.
Halvex::ShaderDescription DistortionProgramDescription();

}  // namespace Ov
