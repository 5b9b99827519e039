#version 330 core
// Colour keys of composite sprites: a source texel whose other channels are 0 takes the mask's colour,
// scaled by its key channel. Output times the colour.
// One mask (KEY, OTHER1, OTHER2): where OTHER1 + OTHER2 = 0, rgb = KEY x mask 1.
// Two masks (TWO_MASKS, ZERO, TEST, FIRST): where ZERO = 0, rgb = FIRST x mask 1 when TEST = 0,
// else TEST x mask 2.
uniform sampler2D tex;
uniform sampler2D tex_mask1;
#ifdef TWO_MASKS
uniform sampler2D tex_mask2;
in vec2 vs_texcoord2;
#endif
in vec4 vs_color;
in vec4 vs_texcoord01;
out vec4 out_color;

void main() {
  vec4 c = texture(tex, vs_texcoord01.xy);
#ifdef TWO_MASKS
  if (c.ZERO == 0.0) {
    if (c.TEST == 0.0) {
      c.rgb = c.FIRST * texture(tex_mask1, vs_texcoord01.zw).rgb;
    } else {
      c.rgb = c.TEST * texture(tex_mask2, vs_texcoord2).rgb;
    }
  }
#else
  if (c.OTHER1 + c.OTHER2 == 0.0) c.rgb = c.KEY * texture(tex_mask1, vs_texcoord01.zw).rgb;
#endif
  out_color = c * vs_color;
}
