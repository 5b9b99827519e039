#pragma once

// Torvan::DynamicLayerAttachment: the parameter block a dynamic controller owns and its dynamic layer
// tasks read on every frame. Scripts change its fields between updates; the order is fixed because
// tasks seed and read it as one run of floats from `u` on.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Torvan {

struct DynamicLayerAttachment {
  static constexpr std::size_t kGeometryFloats = 7;

  // Packed vertex colours of rings and cylinders: colour 0 the inner or bottom vertices, colour 1 the
  // outer or top ones.
  std::uint32_t color0 = 0xFFFFFFFF;
  std::uint32_t color1 = 0xFFFFFFFF;
  float u = 0, v = 0, w = 0, h = 0;
  // Parallel: shear x, y. Ring: inner, outer radius. Cylinder: bottom, top radius, height.
  // Trail: width, length.
  std::array<float, 3> extras{};

  // Geometry value i: u, v, w, h, then the three extras.
  float Geometry(std::size_t i) const { return const_cast<DynamicLayerAttachment*>(this)->GeometryRef(i); }
  void SetGeometry(std::size_t i, float value) { GeometryRef(i) = value; }

 private:
  float& GeometryRef(std::size_t i) {
    switch (i) {
      case 0: return u;
      case 1: return v;
      case 2: return w;
      case 3: return h;
      default: return extras[i - 4];
    }
  }
};

}  // namespace Torvan
