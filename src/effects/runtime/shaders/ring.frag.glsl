#version 330 core
// The pixel stage of the RING programs. Defines: TEXTURED: base texel (slot 0) times the vertex
// colour; MASK_FLOW besides: the mask and flow sampling of shading variant 10 (base, mask, flow in
// slots 0, 1, 2); SCREEN instead: the magnifier, the screen picture in slot 0 sampled around
// mFBFCenterUV; with REFRACTION besides, the offset texture in slot 1 moves those coordinates;
// PIXEL_VARIANT 0-5: the shaping for the blend mode (blend_shaping.glsl).
#ifdef TEXTURED
uniform sampler2D BaseTexture;
in vec2 vs_uv0;
#endif
#ifdef MASK_FLOW
uniform sampler2D MaskTexture;
uniform sampler2D FlowTexture;
in vec2 vs_uv1;
in vec2 vs_uv2;
#endif
#ifdef SCREEN
uniform sampler2D ScreenTexture;
in vec4 vs_clip;
#endif
#ifdef REFRACTION
uniform sampler2D OffsetTexture;
in vec2 vs_uv0;
in vec2 vs_radial;
in vec2 vs_cross;
#endif
in vec4 vs_color;
out vec4 out_color;

#ifdef SCREEN
// Screen coordinates with y downwards, magnified about the centre.
vec2 Magnified() {
  vec2 wh = gBuffer0.mScreenWH;
  vec2 ndc = vs_clip.xy / vs_clip.w;
  vec2 s = vec2((ndc.x + 1.0 / wh.x + 1.0) * 0.5, (1.0 - ndc.y + 1.0 / wh.y) * 0.5);
  vec2 c = gBuffer0.mFBFCenterUV;
  return (s * wh / gBuffer0.mBBWH - c) * (2.0 - gBuffer0.mFBFMagnify) + c;
}
// The picture keeps its top row first, as the screen coordinates count.
vec4 ScreenTexel(vec2 s) { return texture(ScreenTexture, s); }
#endif

void main() {
  vec4 v = vs_color;
#if defined(REFRACTION)
  vec4 o = texture(OffsetTexture, vs_uv0);
  vec2 s = Magnified() - o.g * gBuffer0.mAmplitude.x * vs_cross * v.a + o.r * gBuffer0.mAmplitude.y * vs_radial * v.a;
  vec4 texel = ScreenTexel(s);
  v = vec4(1.0 + (v.rgb - 1.0) * v.a, 1.0);
#elif defined(SCREEN)
  vec4 texel = ScreenTexel(Magnified());
#elif defined(MASK_FLOW)
  vec4 texel = texture(BaseTexture, vs_uv0 + texture(FlowTexture, vs_uv2).rg * gBuffer0.mFlowAmplitude);
  float t = clamp((texture(MaskTexture, vs_uv1).r + gBuffer0.mMaskOffset - 0.46) * 12.5, 0.0, 1.0);
  texel.a *= t * t * (3.0 - 2.0 * t);
#elif defined(TEXTURED)
  vec4 texel = texture(BaseTexture, vs_uv0);
#else
  vec4 texel = vec4(1.0);
#endif

  vec4 c = ShapeForBlend(texel, v);
  c.rgb *= gBuffer0.mIntensity;
  out_color = pow(abs(c), vec4(gBuffer0.mContrast));
}
