#version 330 core
// Full-screen passes: the position is already in clip space.
in vec4 in_position;
in vec2 in_texcoord;
out vec2 vs_texcoord;

void main() {
  gl_Position = in_position;
  vs_texcoord = in_texcoord;
}
