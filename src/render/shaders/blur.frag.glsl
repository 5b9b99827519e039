#version 330 core
// Members are reached through `cb` so that they do not clash with the vertex stage block of the pair.
// Sum over k of weight[k] * (tap k + tap (7 - k) moved by c2.xy); with c2.xy = 16 * c2.zw the pair of
// weight k lies at uv -/+ (2k+1) * c2.zw.
layout(std140) uniform BRCPixelBuffer0 {
  vec4 weight[2];
  vec4 c2;
} cb;
uniform sampler2D tex0;
in vec4 vs_taps[4];
out vec4 out_color;

vec2 Tap(int k) {
  vec4 pair = vs_taps[k / 2];
  return (k % 2 == 0) ? pair.xy : pair.zw;
}

void main() {
  vec4 sum = vec4(0.0);
  for (int k = 0; k < 8; ++k) {
    float w = cb.weight[k / 4][k % 4];
    sum += w * (texture(tex0, Tap(k)) + texture(tex0, Tap(7 - k) + cb.c2.xy));
  }
  out_color = sum;
}
