#version 330 core
// FXLINE: the line transform, then the screen matrix; the colour takes the intensity and the fade.
// SPEED_LINES: the third coordinate is the line's fraction, which with the frame seed picks the line's
// height, never inside the band of mSpace screen heights around the centre line.
in vec4 in_position;
in vec4 in_color;
out vec4 vs_color;

void main() {
  vec4 p = vec4(in_position.xyz, 1.0);
#ifdef SPEED_LINES
  float seed = float(gBuffer0.mRandomSeed);
  float s = fract(sin(78.233 * p.z + seed) * 43758.547);
  float r = 2.0 * s - 0.99999;
  float h = gBuffer0.mSpace * 0.5;
  float o = r + sign(r) * h;
  if (abs(r) <= h) o += r;
  p = vec4(p.x, gBuffer0.mScreenHeight * o + p.y, 0.0, 1.0);
#endif
  gl_Position = p * gBuffer0.mWorldMatrix * gBuffer0.mWvpXf;
  vs_color = in_color * vec4(gBuffer0.mIntensity, gBuffer0.mAlpha);
}
