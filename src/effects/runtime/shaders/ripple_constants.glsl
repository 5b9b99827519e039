// The RIPPLE program's constants, laid out as cbRipple.
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  float mAmplitude;
  float mFrequency;
  float mPhase;
  float mAspect;
  vec2 mCenter;
} gBuffer0;
