#pragma once

// The RING shading programs (effect shader slots 0 to 9, one per draw variant) and their constant
// layout Ov::cbRing, laid out as the programs' std140 block.

#include <cstddef>
#include <cstdint>

#include "effects/runtime/gpu/shaders.h"

namespace Ov {

struct cbRing {
  float mWvpXf[4][4];
  float mLocalMatrix[4][4];
  float mUvRotBase;
  float mUvRotMask;
  float mUvRotFlow;
  float fPad0;
  float mVShakeAmp;
  float mVShakeFreq;
  float mVShakePhase;
  float mMaskOffset;
  float mIntensity[3];
  float mContrast;
  float mScreenWH[2];
  float mBBWH[2];
  float mFBFCenterUV[2];
  float mFBFMagnify[2];
  float mAmplitude[2];
  float mFlowAmplitude;
  float fPad2;
  float mEye[3];
  float fPad3;
};
static_assert(sizeof(cbRing) == 240);
static_assert(offsetof(cbRing, mUvRotBase) == 128 && offsetof(cbRing, mVShakeAmp) == 144 &&
              offsetof(cbRing, mIntensity) == 160 && offsetof(cbRing, mScreenWH) == 176 &&
              offsetof(cbRing, mFBFCenterUV) == 192 && offsetof(cbRing, mAmplitude) == 208 &&
              offsetof(cbRing, mFlowAmplitude) == 216 && offsetof(cbRing, mEye) == 224);

inline constexpr std::uint32_t kRingVariants = 10;

// Variant 0-9: even ones lie in the local x-z plane, odd ones face the viewer; 0-1 vertex colour, 2-3
// base texture, 4-5 mask and flow, 6-7 magnifier, 8-9 refraction. Empty past 9.
Halvex::ShaderDescription RingProgramDescription(std::uint32_t variant);

}  // namespace Ov
