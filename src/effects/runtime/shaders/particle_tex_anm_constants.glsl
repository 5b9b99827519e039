// The cell-blending particle program's constants, laid out as cbParticleTexAnm.
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  vec3 mIntensity;
  float mContrast;
} gBuffer0;
