#version 330 core
// The vertex stage of the RING programs. The position's fourth component is the column's ring angle.
// Defines: BILLBOARD (odd variants): the band faces the viewer and does not shake; TEXCOORDS 0, 1 or 3;
// SCREEN (magnifier and refraction): the clip position goes on for the screen coordinates;
// REFRACTION: the radial and cross directions on the screen go on too.
in vec4 in_position;
in vec4 in_color;
#if TEXCOORDS >= 1
in vec2 in_uv0;
out vec2 vs_uv0;
#endif
#if TEXCOORDS >= 3
in vec2 in_uv1;
in vec2 in_uv2;
out vec2 vs_uv1;
out vec2 vs_uv2;
#endif
out vec4 vs_color;
#ifdef SCREEN
out vec4 vs_clip;
#endif
#ifdef REFRACTION
out vec2 vs_radial;
out vec2 vs_cross;
#endif

void main() {
  float a = in_position.w;
#ifdef BILLBOARD
  vec3 local = vec3(in_position.x * sin(a), in_position.z * cos(a), in_position.y);
#else
  float shake = gBuffer0.mVShakeAmp * sin(gBuffer0.mVShakeFreq * (a + gBuffer0.mVShakePhase));
  vec3 local = vec3(in_position.x * sin(a), in_position.y + shake, in_position.z * cos(a));
#endif
  vec4 world = vec4(local, 1.0) * gBuffer0.mLocalMatrix;
  gl_Position = world * gBuffer0.mWvpXf;
  vs_color = in_color;
#if TEXCOORDS >= 1
  vs_uv0 = Rotate(in_uv0, gBuffer0.mUvRotBase);
#endif
#if TEXCOORDS >= 3
  vs_uv1 = Rotate(in_uv1, gBuffer0.mUvRotMask);
  vs_uv2 = Rotate(in_uv2, gBuffer0.mUvRotFlow);
#endif
#ifdef SCREEN
  vs_clip = gl_Position;
#endif
#ifdef REFRACTION
  mat4 m = gBuffer0.mLocalMatrix;
  vec3 n = normalize(world.xyz - vec3(m[0][3], m[1][3], m[2][3]));  // its translation row
  mat3 toScreen = mat3(gBuffer0.mWvpXf);
  vs_radial = (n * toScreen).xy;
  vs_cross = (cross(n, gBuffer0.mEye) * toScreen).xy;
#endif
}
