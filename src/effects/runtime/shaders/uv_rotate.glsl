// Texture coordinates turned about (0, 0) by `angle` radians, as the effect programs turn them.
vec2 Rotate(vec2 uv, float angle) {
  float c = cos(angle);
  float s = sin(angle);
  return vec2(uv.x * c + uv.y * s, -uv.x * s + uv.y * c);
}
