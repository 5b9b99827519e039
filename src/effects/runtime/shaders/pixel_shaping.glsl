// How every effect program shapes its colour for the blend mode's pixel variant (PIXEL_VARIANT 0-5): the
// texel (white for untextured programs) and the vertex colour in, the colour before intensity and
// contrast out. Variant 1 discards the texel's transparent half when TEXTURED is defined.
vec4 ShapeForBlend(vec4 texel, vec4 v) {
#if PIXEL_VARIANT == 1 && defined(TEXTURED)
  if (texel.a < 0.5) discard;
  vec4 c = vec4(texel.rgb, 1.0) * v;
#elif PIXEL_VARIANT == 5
  vec4 c = texel * vec4(v.rgb * v.a, v.a);
#else
  vec4 c = texel * v;
#endif
#if PIXEL_VARIANT == 2
  c.rgb = c.rgb * c.a;
#elif PIXEL_VARIANT == 3
  c.rgb = (c.rgb - 1.0) * c.a + 1.0;
#elif PIXEL_VARIANT == 4
  c.rgb = (c.rgb - 0.5) * c.a + 0.5;
#endif
  return c;
}
