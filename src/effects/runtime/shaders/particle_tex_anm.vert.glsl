#version 330 core
// Cell-blending particles (layout B): the camera's view-projection places the vertex; the current and
// next cells' coordinates and the step fraction pass on. The previous cell's coordinates are part of
// the layout but the blend does not look back.
in vec4 in_position;
in vec4 in_color;
in vec2 in_uv0;
in vec2 in_uv1;
in vec2 in_uv2;
in float in_fraction;
out vec4 vs_color;
out vec2 vs_current;
out vec2 vs_next;
out float vs_fraction;

void main() {
  gl_Position = vec4(in_position.xyz, 1.0) * gBuffer0.mWvpXf;
  vs_color = in_color;
  vs_current = in_uv1;
  vs_next = in_uv2;
  vs_fraction = in_fraction;
}
