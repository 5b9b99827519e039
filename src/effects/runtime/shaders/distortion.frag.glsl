#version 330 core
// The distortion program's pixel stage: the screen picture (slot 0) sampled where the offset texture
// (slot 1) pushes it, green along the trail and red across it, each weighted by the vertex alpha, so
// the alpha fades the bending rather than the trail's colour.
uniform sampler2D BaseTexture;
uniform sampler2D OffsetTexture;
in vec4 vs_color;
in vec2 vs_screen;
in vec2 vs_offset_uv;
in vec2 vs_along;
in vec2 vs_across;
out vec4 out_color;

void main() {
  float alpha = vs_color.a;
  vec4 o = texture(OffsetTexture, vs_offset_uv);
  vec2 uv = vs_screen - vs_along * (o.g * gBuffer0.mAmplitude.x * alpha) +
            vs_across * (o.r * gBuffer0.mAmplitude.y * alpha);
  out_color = ShapeForBlend(texture(BaseTexture, uv), vec4(vs_color.rgb, 1.0));
}
