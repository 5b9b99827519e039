#pragma once

// Brel::Primitive, the base of every drawable of the engine layer, and Brel::Sprite, the textured quad.
//
// Transforms multiply on the right: world = world x M, so the last call acts last on the geometry
// (a scale then a translate scales about the local origin, then moves). Every draw uses
// world x parent x the current camera's view-projection (render/primitives/camera.h).
//
// A sprite's quad is four vertices {x, y, z, u, v} (input layout 1) in strip order: top-left,
// top-right, bottom-left, bottom-right. Game thread only.

#include "host/math/matrix.h"
#include "render/device/gpu_shaders.h"
#include "render/device/gpu_textures.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Brel {

using Color4 = std::array<float, 4>;  // r, g, b, a

class Primitive {
 public:
  virtual ~Primitive() = default;

  virtual void Draw(const MATRIX& parent, const Color4& color);
  virtual void DrawDynamic(const MATRIX& parent, const Color4& color);
  virtual void ResetTransform();
  virtual void SetTransform(const MATRIX& matrix);
  virtual MATRIX* GetTransform();
  virtual void Scale(float x, float y, float z);
  // Pitch about X, yaw about Y, roll about Z (radians), applied roll first, then pitch, then yaw.
  virtual void Rotate(float pitch, float yaw, float roll);
  virtual void Translate(float x, float y, float z);
  virtual void MultiplyTransform(const MATRIX& matrix);
  // Any index is kept; one outside the blend table (0-6) binds nothing, so the state in force stays.
  virtual void SetBlend(int blend);
  virtual int GetBlend() const;

 protected:
  MATRIX world_ = MatrixIdentity();
  int blend_ = 0;
  std::uint8_t customVertices_ = 0;
};

class Sprite : public Primitive {
 public:
  static constexpr int kVertexFloats = 5;
  static constexpr int kQuadFloats = 4 * kVertexFloats;

  // Without customVertices set: the quad through the shared buffer, like DrawDynamic; with it set,
  // DrawDynamic itself.
  void Draw(const MATRIX& parent, const Color4& color) override;
  void DrawDynamic(const MATRIX& parent, const Color4& color) override;

  // Keeps `texture` (an empty one keeps the quad and shaders as they were) and writes the quad
  // (0, 0)-(w, h) with texture coordinates (u, v)-(u + w, v + h) over the texture's texel size; takes
  // vertex shader 2 and pixel shader 2 + the pixel-shader variant in force.
  virtual void SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h);
  virtual void SetTexture(std::shared_ptr<D3D11Texture> texture, int u, int v, int w, int h);
  // Rewrites the quad for the held texture and marks the vertices custom; nothing without a texture.
  virtual void SetUV(float u, float v, float w, float h);
  virtual void SetUV(int u, int v, int w, int h);
  // As SetTexture, with the corners sheared by half of (sx, sy) to each side.
  virtual void SetTextureSkewed(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h,
                                float sx, float sy);
  virtual std::shared_ptr<D3D11Texture>* GetTexture();
  virtual void SetVertexShader(D3D11VertexShader* shader);
  virtual void SetPixelShader(D3D11PixelShader* shader);

  const float* Vertices() const { return vertices_; }
  const D3D11PixelShader* PixelShader() const { return pixelShader_; }
  bool CustomVertices() const { return customVertices_ != 0; }

 protected:
  // The quad of the source rectangle (u, v, w, h) of a texture of size (tw, th), its corners shifted by
  // the given offsets (top-left, top-right, bottom-left, bottom-right as x, y pairs).
  void WriteQuad(float tw, float th, float u, float v, float w, float h, const float (&shift)[8]);
  // Step 1 of a draw: shaders, blend and the texture on slot 0, each through the cache.
  void BindStates() const;
  // The 80 bytes of vertex constant buffer 0: world x parent x view-projection, then the colour.
  void WriteConstants(const MATRIX& parent, const Color4& color, float (&out)[20]) const;

  std::shared_ptr<D3D11Texture> texture_;
  float vertices_[kQuadFloats] = {};
  D3D11VertexShader* vertexShader_ = nullptr;
  D3D11PixelShader* pixelShader_ = nullptr;
};

}  // namespace Brel
