#version 330 core
// rgb = tex1.rgb * c0.x + tex0.rgb, alpha = tex0.a.
layout(std140) uniform BRCPixelBuffer0 {
  vec4 c0;
} cb;
uniform sampler2D tex0;
uniform sampler2D tex1;
in vec2 vs_texcoord;
out vec4 out_color;

void main() {
  vec4 base = texture(tex0, vs_texcoord);
  vec3 bloom = texture(tex1, vs_texcoord).rgb;
  out_color = vec4(bloom * cb.c0.x + base.rgb, base.a);
}
