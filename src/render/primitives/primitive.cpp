#include "render/primitives/primitive.h"

#include "render/device/d3d11_graphics.h"
#include "render/device/draw_item.h"
#include "render/primitives/camera.h"

#include <cstring>

namespace Brel {

namespace Gfx = D3D11Graphics;

// ---- Primitive ----

void Primitive::Draw(const MATRIX&, const Color4&) {}
void Primitive::DrawDynamic(const MATRIX&, const Color4&) {}
void Primitive::ResetTransform() { world_ = MatrixIdentity(); }
void Primitive::SetTransform(const MATRIX& matrix) { world_ = matrix; }
MATRIX* Primitive::GetTransform() { return &world_; }
void Primitive::Scale(float x, float y, float z) { world_ = MatrixMultiply(world_, MatrixScaling(x, y, z)); }
void Primitive::Rotate(float pitch, float yaw, float roll) {
  world_ = MatrixMultiply(world_, MatrixRotationRollPitchYaw(pitch, yaw, roll));
}
void Primitive::Translate(float x, float y, float z) {
  world_ = MatrixMultiply(world_, MatrixTranslation(x, y, z));
}
void Primitive::MultiplyTransform(const MATRIX& matrix) { world_ = MatrixMultiply(world_, matrix); }
void Primitive::SetBlend(int blend) { blend_ = blend; }
int Primitive::GetBlend() const { return blend_; }

// ---- Sprite ----

void Sprite::WriteQuad(float tw, float th, float u, float v, float w, float h, const float (&shift)[8]) {
  const float u0 = u / tw, v0 = v / th, u1 = (u + w) / tw, v1 = (v + h) / th;
  const float quad[kQuadFloats] = {shift[0], shift[1],     0, u0, v0, w + shift[2], shift[3],     0, u1, v0,
                                   shift[4], h + shift[5], 0, u0, v1, w + shift[6], h + shift[7], 0, u1, v1};
  std::memcpy(vertices_, quad, sizeof quad);
}

void Sprite::SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h) {
  texture_ = std::move(texture);
  if (!texture_) return;
  static constexpr float kNoShift[8] = {};
  WriteQuad(texture_->width, texture_->height, u, v, w, h, kNoShift);
  const Gfx::Module& m = Gfx::State();
  vertexShader_ = m.shaders.Vertex(BuiltinVertexShader::Textured);
  pixelShader_ = m.shaders.Pixel(BuiltinPixelKind::Textured, m.pixelShaderVariant);
}

void Sprite::SetTexture(std::shared_ptr<D3D11Texture> texture, int u, int v, int w, int h) {
  SetTexture(std::move(texture), float(u), float(v), float(w), float(h));
}

void Sprite::SetUV(float u, float v, float w, float h) {
  if (!texture_) return;
  customVertices_ = 1;
  static constexpr float kNoShift[8] = {};
  WriteQuad(texture_->width, texture_->height, u, v, w, h, kNoShift);
}

void Sprite::SetUV(int u, int v, int w, int h) { Sprite::SetUV(float(u), float(v), float(w), float(h)); }

void Sprite::SetTextureSkewed(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h,
                              float sx, float sy) {
  const float hx = sx / 2, hy = sy / 2;
  Sprite::SetTexture(std::move(texture), u, v, w, h);
  if (!texture_) return;
  const float shift[8] = {-hx, -hy, -hx, hy, hx, -hy, hx, hy};
  WriteQuad(texture_->width, texture_->height, u, v, w, h, shift);
}

std::shared_ptr<D3D11Texture>* Sprite::GetTexture() { return &texture_; }
void Sprite::SetVertexShader(D3D11VertexShader* shader) { vertexShader_ = shader; }
void Sprite::SetPixelShader(D3D11PixelShader* shader) { pixelShader_ = shader; }

void Sprite::BindStates() const {
  // Always the sprite vertex shader: vertexShader_ only records what SetTexture chose.
  Gfx::SetVertexShader(Gfx::State().shaders.Vertex(BuiltinVertexShader::Textured));
  Gfx::SetPixelShader(pixelShader_);
  Gfx::SetBlendState(blend_);
  Gfx::SetTexture(texture_.get(), 0);
}

void Sprite::WriteConstants(const MATRIX& parent, const Color4& color, float (&out)[20]) const {
  // Slots mostly pass the identity as parent; world x identity is world itself.
  static const MATRIX kIdentity = MatrixIdentity();
  const bool identityParent = std::memcmp(&parent, &kIdentity, sizeof parent) == 0;
  const MATRIX wvp =
      MatrixMultiply(identityParent ? world_ : MatrixMultiply(world_, parent), CurrentViewProjection());
  std::memcpy(out, wvp.m, sizeof wvp.m);
  std::memcpy(out + 16, color.data(), sizeof(float) * 4);
}

void Sprite::Draw(const MATRIX& parent, const Color4& color) {
  if (!Gfx::IsCreated()) return;  // a slot may run from an update step on a program without a device
  if (customVertices_) {
    DrawDynamic(parent, color);
    return;
  }
  BindStates();
  float constants[20];
  WriteConstants(parent, color, constants);
  Gfx::DrawQuadWithConstants(constants, sizeof constants,
                             Gfx::State().shaders.Layout(BuiltinInputLayout::PositionUv), vertices_);
}

void Sprite::DrawDynamic(const MATRIX& parent, const Color4& color) {
  if (!Gfx::IsCreated()) return;
  float constants[20];
  WriteConstants(parent, color, constants);
  const BuiltinShaders& shaders = Gfx::State().shaders;
  const D3D11Texture* const textures[] = {texture_.get()};
  // Always the sprite vertex shader, as in BindStates.
  Gfx::Draw(
      {.vertexShader = shaders.Vertex(BuiltinVertexShader::Textured),
       .pixelShader = pixelShader_,
       .inputLayout = shaders.Layout(BuiltinInputLayout::PositionUv),
       .blend = blend_,
       .textures = textures,
       .vertexConstants = {constants, sizeof constants},
       .vertices = {.data = vertices_, .bytes = sizeof vertices_, .stride = kVertexFloats * sizeof(float)},
       .topology = gpu::PrimitiveTopology::TriangleStrip,
       .vertexCount = 4});
}

}  // namespace Brel
