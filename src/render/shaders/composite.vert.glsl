#version 330 core
// Composite sprites into their work target: position times the pixel-space projection, the colour from
// the constants, and the position's place within each mask rectangle (offset x, y, width, height) as a
// mask texture coordinate. Defines: TWO_MASKS.
layout(std140, row_major) uniform BRCBuffer0 {
  mat4 mat_wvp;
  vec4 mask1;
#ifdef TWO_MASKS
  vec4 mask2;
#endif
  vec4 color;
};

in vec4 in_position;
in vec2 in_texcoord;

out vec4 vs_color;
out vec4 vs_texcoord01;  // xy the source, zw mask 1
#ifdef TWO_MASKS
out vec2 vs_texcoord2;
#endif

void main() {
  gl_Position = in_position * mat_wvp;
  vs_color = color;
  vs_texcoord01 = vec4(in_texcoord, (in_position.xy + mask1.xy) / mask1.zw);
#ifdef TWO_MASKS
  vs_texcoord2 = (in_position.xy + mask2.xy) / mask2.zw;
#endif
}
