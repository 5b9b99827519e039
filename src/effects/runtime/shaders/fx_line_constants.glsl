// The FXLINE programs' constants, laid out as cbFxLine.
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  mat4 mWorldMatrix;
  vec3 mIntensity;
  float mAlpha;
  float mContrast;
  float mScreenHeight;
  float mSpace;
  int mRandomSeed;
} gBuffer0;
