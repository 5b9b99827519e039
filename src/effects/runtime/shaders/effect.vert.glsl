#version 330 core
// The vertex stage of every effect program. Defines:
//   TRANSFORM: clip position = position (w = 1 for three components) times the block's matrix; without
//     it the position is the clip position;
//   BASE_COLOR: the vertex colour times mBaseColor (base layout, whose matrix is mMatrix);
//   TEXCOORDS 0-3: texture coordinates passed on; ROTATE_BASE, ROTATE_MASK, ROTATE_FLOW turn the first,
//   second and third about (0, 0) by the block's angles; MASK_OFFSET_PER_VERTEX: the second coordinate
//   has a third component, passed on as the mask offset.
in vec4 in_position;
in vec4 in_color;
#if TEXCOORDS >= 1
in vec2 in_uv0;
out vec2 vs_uv0;
#endif
#if TEXCOORDS >= 2
#ifdef MASK_OFFSET_PER_VERTEX
in vec3 in_uv1;
out float vs_mask_offset;
#else
in vec2 in_uv1;
#endif
out vec2 vs_uv1;
#endif
#if TEXCOORDS >= 3
in vec2 in_uv2;
out vec2 vs_uv2;
#endif
out vec4 vs_color;

// Coordinates that are not turned pass through a rotation by 0, which the compiler folds away.
#ifdef ROTATE_BASE
#define BASE_ANGLE gBuffer0.mUvRotBase
#else
#define BASE_ANGLE 0.0
#endif
#ifdef ROTATE_MASK
#define MASK_ANGLE gBuffer0.mUvRotMask
#else
#define MASK_ANGLE 0.0
#endif
#ifdef ROTATE_FLOW
#define FLOW_ANGLE gBuffer0.mUvRotFlow
#else
#define FLOW_ANGLE 0.0
#endif

void main() {
#if defined(BASE_COLOR)
  gl_Position = in_position * gBuffer0.mMatrix;
  vs_color = in_color * gBuffer0.mBaseColor;
#elif defined(TRANSFORM)
  gl_Position = in_position * gBuffer0.mWvpXf;
  vs_color = in_color;
#else
  gl_Position = in_position;
  vs_color = in_color;
#endif
#if TEXCOORDS >= 1
  vs_uv0 = Rotate(in_uv0, BASE_ANGLE);
#endif
#if TEXCOORDS >= 2
  vs_uv1 = Rotate(in_uv1.xy, MASK_ANGLE);
#endif
#ifdef MASK_OFFSET_PER_VERTEX
  vs_mask_offset = in_uv1.z;
#endif
#if TEXCOORDS >= 3
  vs_uv2 = Rotate(in_uv2, FLOW_ANGLE);
#endif
}
