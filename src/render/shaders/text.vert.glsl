#version 330 core
// Text quads: position times the matrix; the vertex colour (a channel mask that picks the glyph's
// channel) goes through as the first colour, the text colour as the second. GRADIENT blends two text
// colours by texcoord.z (top 0, bottom 1).
layout(std140, row_major) uniform BRCBuffer0 {
  mat4 mat_wvp;
  vec4 color;
#ifdef GRADIENT
  vec4 color_bottom;
#endif
};

in vec4 in_position;
in vec4 in_color;
in vec3 in_texcoord;

out vec4 vs_mask;
out vec4 vs_color;
out vec2 vs_texcoord;

void main() {
  gl_Position = in_position * mat_wvp;
  vs_mask = in_color;
#ifdef GRADIENT
  vs_color = color + (color_bottom - color) * in_texcoord.z;
#else
  vs_color = color;
#endif
  vs_texcoord = in_texcoord.xy;
}
