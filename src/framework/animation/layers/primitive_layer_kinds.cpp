#include "framework/animation/layers/primitive_layer_kinds.h"

#include "render/device/d3d11_graphics.h"

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

void RectangleLayer::Shape(Brel::Sprite& sprite, const std::shared_ptr<Brel::D3D11Texture>& texture,
                           const float* g, int) {
  sprite.SetTexture(texture, g[0], g[1], g[2], g[3]);
}

void RectangleLayer::Reshape(Brel::Sprite& sprite, const float* g) { sprite.SetUV(g[0], g[1], g[2], g[3]); }

void RectangleLayer::FinishFrame(Brel::Sprite& sprite) {
  if (sprite.GetBlend() != Brel::kBlendNoColorWrite) return;
  const Gfx::Module& m = Gfx::State();
  sprite.SetPixelShader(m.shaders.Pixel(Brel::BuiltinPixelKind::TexturedCutout, m.pixelShaderVariant));
}

void ParallelLayer::Shape(Brel::Sprite& sprite, const std::shared_ptr<Brel::D3D11Texture>& texture,
                          const float* g, int) {
  sprite.SetTextureSkewed(texture, g[0], g[1], g[2], g[3], g[4], g[5]);
}

void ParallelLayer::Reshape(Brel::Sprite& sprite, const float* g) { sprite.SetUV(g[0], g[1], g[2], g[3]); }

void RingLayer::Shape(Brel::Ring& ring, const std::shared_ptr<Brel::D3D11Texture>& texture, const float* g,
                      int segments) {
  ring.SetTexture(texture, g[0], g[1], g[2], g[3], g[4], g[5], segments);
}

void RingLayer::Reshape(Brel::Ring& ring, const float* g) {
  ring.UpdateVertices(g[0], g[1], g[2], g[3], g[4], g[5]);
}

void CylinderLayer::Shape(Brel::Cylinder& cylinder, const std::shared_ptr<Brel::D3D11Texture>& texture,
                          const float* g, int segments) {
  cylinder.SetTexture(texture, g[0], g[1], g[2], g[3], g[4], g[5], g[6], segments);
}

void CylinderLayer::Reshape(Brel::Cylinder& cylinder, const float* g) {
  cylinder.UpdateVertices(g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
}

void PaintVertexPairs(Brel::RingBase& ring, std::uint32_t color0, std::uint32_t color1) {
  std::vector<Brel::RingBase::Vertex>& vertices = ring.Vertices();
  for (std::size_t i = 0; i + 1 < vertices.size(); i += 2) {
    vertices[i].color = color0;
    vertices[i + 1].color = color1;
  }
}

}  // namespace Torvan
