#version 330 core
// Position times the world-view-projection matrix (row vectors), colour from the constants, optionally
// times a vertex colour, and an optional two- or three-component texture coordinate.
// Defines: VERTEX_COLOR; TEXCOORD_SIZE 0, 2 or 3; CLIP_SPACE_INPUT, the form for vertices the CPU has
// already transformed, with the colour constant copied into each vertex.
#ifdef CLIP_SPACE_INPUT
in vec4 in_clip_position;
in vec4 in_copied_constants;
#define color in_copied_constants
#else
layout(std140, row_major) uniform BRCBuffer0 {
  mat4 mat_wvp;
  vec4 color;
};

in vec3 in_position;
#endif
#ifdef VERTEX_COLOR
in vec4 in_color;
#endif
#if TEXCOORD_SIZE == 2
in vec2 in_texcoord;
#elif TEXCOORD_SIZE == 3
in vec3 in_texcoord;
#endif

out vec4 vs_color;
#if TEXCOORD_SIZE != 0
out vec2 vs_texcoord;
#endif
#if TEXCOORD_SIZE == 3
out float vs_texcoord_z;
#endif

void main() {
#ifdef CLIP_SPACE_INPUT
  gl_Position = in_clip_position;
#else
  gl_Position = vec4(in_position, 1.0) * mat_wvp;
#endif
#ifdef VERTEX_COLOR
  vs_color = in_color * color;
#else
  vs_color = color;
#endif
#if TEXCOORD_SIZE != 0
  vs_texcoord = in_texcoord.xy;
#endif
#if TEXCOORD_SIZE == 3
  vs_texcoord_z = in_texcoord.z;
#endif
}
