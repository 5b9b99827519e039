#version 330 core
// RIPPLE: the picture behind the disc, read at a radius pushed along a sine wave about mCenter. The wave
// fades towards r = 1 and with the vertex alpha, so the transparent outer ring leaves the picture still.
uniform sampler2D BaseTexture;
in vec4 vs_color;
in vec2 vs_uv0;
out vec4 out_color;

void main() {
  vec2 d = vec2(vs_uv0.x - gBuffer0.mCenter.x, (vs_uv0.y - gBuffer0.mCenter.y) / gBuffer0.mAspect);
  float r = length(d);
  // atan(0, 0) is undefined in GLSL; the centre itself has no direction to push along.
  float theta = r > 1e-7 ? atan(d.y, d.x) : 0.0;
  float fall = max(1.0 - r, 0.0);
  float w = sin(gBuffer0.mFrequency * r + gBuffer0.mPhase) * gBuffer0.mAmplitude * fall * fall;
  float pushed = r + w * vs_color.a;
  vec2 uv = gBuffer0.mCenter + pushed * vec2(cos(theta), sin(theta) * gBuffer0.mAspect);
  out_color = ShapeForBlend(texture(BaseTexture, uv), vec4(vs_color.rgb, 1.0));
}
