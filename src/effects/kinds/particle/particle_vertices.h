#pragma once

// Where the vertices of one particle lie and what colour they carry: the orientation frame, the two
// span axes, the anchors, and the vertex colours with hue shift, trail fade and trail tint. The draw
// (particle_draw.cpp) adds the texture coordinates of its path and writes the vertices from jobs; this
// part needs no device, so it runs on its own in tests.

#include <cstdint>

#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class cEftParticlePrim;
struct cEftParticleParam;

// What every particle of one draw shares: the camera's world matrix (the inverse of its view) and view
// direction, the definition's hue shift, whether particles are drawn through their instance's matrix.
struct cParticleView {
  Matrix cameraWorld = Matrix::Identity();
  Vec3 viewDir{0.0f, 0.0f, 1.0f};
  std::uint8_t hueShift = 0;
  bool local = false;
};

// Vertices per particle of a prim type: 1 point, 2 line, 3 triangle, 4 quad; 0 past them.
constexpr std::uint32_t ParticleVertexCount(std::uint8_t primType) {
  return primType < 4 ? primType + 1u : 0u;
}

// The particle's drawn alpha: its colour's alpha times its fade, clamped and truncated; 0 takes no slot.
std::uint8_t ParticleAlpha(const cEftParticlePrim& particle);
// Whether the particle is drawn: in use, not of zero size, not fully transparent.
bool TakesVertexSlot(const cEftParticlePrim& particle);

// The positions and colours of the particle's ParticleVertexCount(primType) vertices, in index order.
void ParticleCorners(const cEftParticleParam& param, const cParticleView& view,
                     const cEftParticlePrim& particle, Vec3 positions[4], VertexColor colors[4]);

}  // namespace Ov
