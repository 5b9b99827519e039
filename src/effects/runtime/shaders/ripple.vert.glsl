#version 330 core
// RIPPLE: the camera's view-projection places the disc; colour and picture coordinates pass through.
in vec4 in_position;
in vec4 in_color;
in vec2 in_uv0;
out vec4 vs_color;
out vec2 vs_uv0;

void main() {
  gl_Position = vec4(in_position.xyz, 1.0) * gBuffer0.mWvpXf;
  vs_color = in_color;
  vs_uv0 = in_uv0;
}
