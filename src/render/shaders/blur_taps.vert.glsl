#version 330 core
// Eight tap coordinates uv - (2k+1) * c2.zw, two per output register (tap 2j in xy, 2j+1 in zw).
layout(std140) uniform BRCBuffer0 {
  vec4 weight[2];
  vec4 c2;
};

in vec4 in_position;
in vec2 in_texcoord;
out vec4 vs_taps[4];

void main() {
  gl_Position = in_position;
  for (int j = 0; j < 4; ++j) {
    vec2 first = in_texcoord - float(4 * j + 1) * c2.zw;
    vec2 second = in_texcoord - float(4 * j + 3) * c2.zw;
    vs_taps[j] = vec4(first, second);
  }
}
