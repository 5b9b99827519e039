#version 330 core
// Texture times colour, or with REPLACE_RGB the colour's rgb over the texture's alpha.
// DISCARD_ZERO_ALPHA drops pixels whose alpha (the texture's, with REPLACE_RGB) is 0.
uniform sampler2D tex;
in vec4 vs_color;
in vec2 vs_texcoord;
out vec4 out_color;

void main() {
  vec4 texel = texture(tex, vs_texcoord);
#ifdef REPLACE_RGB
  out_color = vec4(vs_color.rgb, texel.a);
#else
  out_color = texel * vs_color;
#endif
#ifdef DISCARD_ZERO_ALPHA
  if (out_color.a == 0.0) discard;
#endif
}
