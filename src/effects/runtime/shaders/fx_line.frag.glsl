#version 330 core
// FXLINE: the interpolated colour shaped for the blend mode, each channel's magnitude raised to mContrast.
in vec4 vs_color;
out vec4 out_color;

void main() {
  out_color = pow(abs(ShapeForBlend(vec4(1.0), vs_color)), vec4(gBuffer0.mContrast));
}
