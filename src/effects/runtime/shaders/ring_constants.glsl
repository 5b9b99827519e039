// The RING programs' constant block, Ov::cbRing (std140: each vec2 on 8 bytes, vec3 on 16).
layout(std140, row_major) uniform HVXCBuffer0 {
  mat4 mWvpXf;
  mat4 mLocalMatrix;
  float mUvRotBase;
  float mUvRotMask;
  float mUvRotFlow;
  float fPad0;
  float mVShakeAmp;
  float mVShakeFreq;
  float mVShakePhase;
  float mMaskOffset;
  vec3 mIntensity;
  float mContrast;
  vec2 mScreenWH;
  vec2 mBBWH;
  vec2 mFBFCenterUV;
  vec2 mFBFMagnify;
  vec2 mAmplitude;
  float mFlowAmplitude;
  float fPad2;
  vec3 mEye;
} gBuffer0;
