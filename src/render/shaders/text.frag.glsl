#version 330 core
// Glyph coverage is the texel's channel the mask picks. Plain: white with that alpha, times the colour.
// DISTANCE_FIELD: inside (v >= 0.5) a grey ramp up to white, outside an alpha falling off from the
// edge, (v - edge) x scale.
uniform sampler2D tex0;
#ifdef DISTANCE_FIELD
layout(std140) uniform cb_ps {
  vec4 edge_scale;  // x edge, y scale
};
#endif
in vec4 vs_mask;
in vec4 vs_color;
in vec2 vs_texcoord;
out vec4 out_color;

void main() {
  float v = dot(vs_mask, texture(tex0, vs_texcoord));
#ifdef DISTANCE_FIELD
  if (v >= 0.5) {
    float inner = 2.0 * (v - 0.5);
    out_color = vec4(inner, inner, inner, 1.0) * vs_color;
  } else {
    out_color = vec4(0.0, 0.0, 0.0, (v - edge_scale.x) * edge_scale.y) * vs_color;
  }
#else
  out_color = vec4(1.0, 1.0, 1.0, v) * vs_color;
#endif
}
