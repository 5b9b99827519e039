#version 330 core
// The pixel stage of every effect program. Defines:
//   TEXTURED: base colour = texel (slot 0 at the first coordinate) times the vertex colour, else the
//     vertex colour; MASK: the texel's alpha times the mask value of slot 1's red at the second
//     coordinate; FLOW: the base texture sampled at the first coordinate plus slot 2's red and green
//     (at the third coordinate) times mFlowAmplitude; MASK_OFFSET_PER_VERTEX: the mask offset comes
//     with the vertex instead of mMaskOffset;
//   PIXEL_VARIANT 0-5: how the colour is shaped for its blend mode (pixel_shaping.glsl);
//   INTENSITY: rgb times mIntensity; CONTRAST: every channel's magnitude raised to mContrast.
#ifdef TEXTURED
uniform sampler2D BaseTexture;
in vec2 vs_uv0;
#endif
#ifdef MASK
uniform sampler2D MaskTexture;
in vec2 vs_uv1;
#endif
#ifdef FLOW
uniform sampler2D FlowTexture;
in vec2 vs_uv2;
#endif
#ifdef MASK_OFFSET_PER_VERTEX
in float vs_mask_offset;
#endif
in vec4 vs_color;
out vec4 out_color;

void main() {
  vec4 v = vs_color;
#ifdef TEXTURED
  vec2 uv = vs_uv0;
#ifdef FLOW
  uv += texture(FlowTexture, vs_uv2).rg * gBuffer0.mFlowAmplitude;
#endif
  vec4 texel = texture(BaseTexture, uv);
#ifdef MASK
#ifdef MASK_OFFSET_PER_VERTEX
  float maskOffset = vs_mask_offset;
#else
  float maskOffset = gBuffer0.mMaskOffset;
#endif
  float t = clamp((texture(MaskTexture, vs_uv1).r + maskOffset - 0.46) * 12.5, 0.0, 1.0);
  texel.a *= t * t * (3.0 - 2.0 * t);
#endif
#else
  vec4 texel = vec4(1.0);
#endif

  vec4 c = ShapeForBlend(texel, v);
#ifdef INTENSITY
  c.rgb *= gBuffer0.mIntensity;
#endif
#ifdef CONTRAST
  c = pow(abs(c), vec4(gBuffer0.mContrast));
#endif
  out_color = c;
}
