#version 330 core
// Skinning with BONES (1-4) influences. Bone i occupies registers 4i..4i+3 of `transform`; the
// influencing bones' registers are blended by weight and output component c is the dot product of
// the position with blended register c. With 4 bones the last weight is 1 minus the other three.
// Defines: BONES; TEXTURED.
layout(std140) uniform BRCBuffer0 {
  vec4 color;
};
layout(std140) uniform BRCBuffer1 {
  vec4 transform[160];
};

in vec3 in_position;
#ifdef TEXTURED
in vec2 in_texcoord;
out vec2 vs_texcoord;
#endif
in vec3 in_blend_weight;
in uvec4 in_blend_indices;
out vec4 vs_color;

const uint kLastBone = 39u;

vec4 BlendedRegister(int c, vec4 weights) {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < BONES; ++i) {
    uint bone = min(in_blend_indices[i], kLastBone);
    sum += weights[i] * transform[int(bone) * 4 + c];
  }
  return sum;
}

void main() {
#if BONES == 1
  vec4 weights = vec4(1.0, 0.0, 0.0, 0.0);
#else
  vec4 weights = vec4(in_blend_weight, 1.0 - in_blend_weight.x - in_blend_weight.y - in_blend_weight.z);
#endif
  vec4 position = vec4(in_position, 1.0);
  gl_Position = vec4(dot(position, BlendedRegister(0, weights)), dot(position, BlendedRegister(1, weights)),
                     dot(position, BlendedRegister(2, weights)), dot(position, BlendedRegister(3, weights)));
  vs_color = color;
#ifdef TEXTURED
  vs_texcoord = in_texcoord;
#endif
}
