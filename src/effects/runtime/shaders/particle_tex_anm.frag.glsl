#version 330 core
// Cell-blending particles: the current cell's texel fades into the next cell's by the step fraction,
// times the vertex colour; then intensity and contrast, and only then the blend mode's shaping, so the
// grading works on the colour before it is weighted for the blend.
uniform sampler2D BaseTexture;
in vec4 vs_color;
in vec2 vs_current;
in vec2 vs_next;
in float vs_fraction;
out vec4 out_color;

void main() {
  vec4 texel = mix(texture(BaseTexture, vs_current), texture(BaseTexture, vs_next), vs_fraction);
  vec4 c = texel * vs_color;
  c.rgb *= gBuffer0.mIntensity;
  c = pow(abs(c), vec4(gBuffer0.mContrast));
  c = ShapeForBlend(c, vec4(1.0));
#if PIXEL_VARIANT == 5
  // This variant weights the colour by the vertex alpha once more than the plain product does.
  c.rgb *= vs_color.a;
#endif
  out_color = c;
}
