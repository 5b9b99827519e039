#version 330 core
// The distortion program's vertex stage (layout A). The first coordinate is the vertex's place on the
// screen picture and passes through; the second addresses the offset texture and turns by mUvRotOfs.
// The segment (x1, y1, x2, y2), in screen pixels, gives the trail's direction n there and m, n turned a
// quarter and scaled by the view direction's z, so a trail seen edge-on bends nothing sideways.
in vec4 in_position;
in vec4 in_color;
in vec2 in_uv0;
in vec2 in_uv1;
in vec4 in_segment;
out vec4 vs_color;
out vec2 vs_screen;
out vec2 vs_offset_uv;
out vec2 vs_along;
out vec2 vs_across;

void main() {
  gl_Position = vec4(in_position.xyz, 1.0) * gBuffer0.mWvpXf;
  vs_color = in_color;
  vs_screen = in_uv0;
  float c = cos(gBuffer0.mUvRotOfs);
  float s = sin(gBuffer0.mUvRotOfs);
  vs_offset_uv = vec2(in_uv1.x * c + in_uv1.y * s, -in_uv1.x * s + in_uv1.y * c);
  vec2 d = in_segment.xy - in_segment.zw;
  vec2 n = dot(d, d) > 0.0 ? normalize(d) : vec2(0.0);
  vs_along = n;
  vs_across = vec2(n.y * gBuffer0.mEyeZ, -n.x * gBuffer0.mEyeZ);
}
