// The one constant block of every effect program, laid out as the engine fills it (std140 puts each
// float after a vec3 in that vector's fourth component). One of the CB_ defines chooses the layout.
#if defined(CB_BASE)
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mMatrix;
  vec4 mBaseColor;
} gBuffer0;
#elif defined(CB_TEX_ROT)
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  float mUvRotBase;
} gBuffer0;
#elif defined(CB_INTENSITY)
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  vec3 mIntensity;
  float mUvRotBase;
} gBuffer0;
#elif defined(CB_CONTRAST)
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  vec3 mIntensity;
  float mContrast;
  float mUvRotBase;
} gBuffer0;
#elif defined(CB_MASK)
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  vec3 mIntensity;
  float mContrast;
  float mMaskOffset;
  float mUvRotBase;
  float mUvRotMask;
} gBuffer0;
#elif defined(CB_MASK_FLOW)
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  vec3 mIntensity;
  float mContrast;
  float mMaskOffset;
  float mFlowAmplitude;
  float mUvRotBase;
  float mUvRotMask;
  float mUvRotFlow;
} gBuffer0;
#elif defined(CB_DIR_DIST)
// The view direction is three floats at byte 68 (a vec3 would move to 80).
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  float mUvRotOfs;
  float mEyeX;
  float mEyeY;
  float mEyeZ;
  vec2 mAmplitude;
} gBuffer0;
#endif
