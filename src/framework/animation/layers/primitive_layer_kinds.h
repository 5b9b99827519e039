#pragma once

// The four primitive layer kinds: rectangle (0), ring (1), cylinder (2) and parallel (3).
//
// Record body: u8 blend, u8 sampler index, u8 unused, u8 flags (bit 0: keep source records), u16 frame
// count, then per frame a 64-byte transform, u32 colour 0xAARRGGBB, u16 texture index and i16 values:
//   rectangle  u, v, w, h
//   parallel   u, v, w, h, shear x, shear y
//   ring       u, v, w, h, inner radius, outer radius, segments
//   cylinder   u, v, w, h, bottom radius, top radius, height, segments

#include "framework/animation/layers/primitive_layer.h"
#include "framework/animation/layers/ring_turns.h"
#include "render/primitives/generated_primitives.h"

namespace Torvan {

// Colour 0 on the inner or bottom vertex of each pair, colour 1 on the outer or top one.
void PaintVertexPairs(Brel::RingBase& ring, std::uint32_t color0, std::uint32_t color1);

class RectangleLayer final : public PrimitiveLayerKind<RectangleLayer, Brel::Sprite> {
 public:
  static constexpr std::uint32_t kKind = 0;
  static constexpr int kValueCount = 4, kGeometryFloats = 4, kSegmentsAt = -1, kSamplerOffset = 0;
  static void Shape(Brel::Sprite& sprite, const std::shared_ptr<Brel::D3D11Texture>& texture, const float* g,
                    int);
  static void Reshape(Brel::Sprite& sprite, const float* g);
  // Blend 5 (no colour write) stamps only where the texture is opaque: the sprite takes the shader
  // that discards transparent texels.
  void FinishFrame(Brel::Sprite& sprite);
};

class ParallelLayer final : public PrimitiveLayerKind<ParallelLayer, Brel::Sprite> {
 public:
  static constexpr std::uint32_t kKind = 3;
  static constexpr int kValueCount = 6, kGeometryFloats = 6, kSegmentsAt = -1, kSamplerOffset = 0;
  static void Shape(Brel::Sprite& sprite, const std::shared_ptr<Brel::D3D11Texture>& texture, const float* g,
                    int);
  static void Reshape(Brel::Sprite& sprite, const float* g);
};

class RingLayer final : public PrimitiveLayerKind<RingLayer, Brel::Ring> {
 public:
  static constexpr std::uint32_t kKind = 1;
  static constexpr int kValueCount = 7, kGeometryFloats = 6, kSegmentsAt = 6, kSamplerOffset = 0;
  static void Shape(Brel::Ring& ring, const std::shared_ptr<Brel::D3D11Texture>& texture, const float* g,
                    int segments);
  static void Reshape(Brel::Ring& ring, const float* g);
  // Notes the frame's segment count in turns_.
  void FinishFrame(Brel::Ring& ring) { turns_.Add(ring.Segments()); }
  // Reshape's vertices, the angles from turns_.
  void Follow(Brel::Ring& ring, const float* g) const {
    ring.UpdateVertices(turns_.Of(ring.Segments()), g[0], g[1], g[2], g[3], g[4], g[5]);
  }
  static void PaintVertices(Brel::Ring& ring, std::uint32_t color0, std::uint32_t color1) {
    PaintVertexPairs(ring, color0, color1);
  }

 private:
  // Of every frame's segment count: dynamic tasks reshape their rings every frame.
  RingTurns turns_;
};

class CylinderLayer final : public PrimitiveLayerKind<CylinderLayer, Brel::Cylinder> {
 public:
  static constexpr std::uint32_t kKind = 2;
  static constexpr int kValueCount = 8, kGeometryFloats = 7, kSegmentsAt = 7, kSamplerOffset = 0;
  static void Shape(Brel::Cylinder& cylinder, const std::shared_ptr<Brel::D3D11Texture>& texture,
                    const float* g, int segments);
  static void Reshape(Brel::Cylinder& cylinder, const float* g);
  static void PaintVertices(Brel::Cylinder& cylinder, std::uint32_t color0, std::uint32_t color1) {
    PaintVertexPairs(cylinder, color0, color1);
  }
};

}  // namespace Torvan
