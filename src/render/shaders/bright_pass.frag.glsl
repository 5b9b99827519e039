#version 330 core
// rgb = (texture.rgb - c0.x) * c0.y, alpha = c0.z.
layout(std140) uniform BRCPixelBuffer0 {
  vec4 c0;
} cb;
uniform sampler2D tex0;
in vec2 vs_texcoord;
out vec4 out_color;

void main() {
  vec3 rgb = texture(tex0, vs_texcoord).rgb;
  out_color = vec4((rgb - cb.c0.x) * cb.c0.y, cb.c0.z);
}
