#pragma once

// The emission shapes of PARTICLE emitters: where in the launch frame a new particle starts and which
// way it flies. Each shape places relative to the frame's origin and answers a unit direction by the
// block's direction type; it can draw its outline for the emitter debug display.
//
// Threads: place runs inside emitter updates (scheduler jobs) and touches only the shape's running
// angle, the particle it places and the random pool.

#include <cstdint>
#include <memory>

#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class cEftParticlePrim;
class tEftParticle;
struct cEftParticleParam;

class cOvEftPGeometry {
 public:
  explicit cOvEftPGeometry(const tEftParticle* owner) : emitter(owner) {}
  virtual ~cOvEftPGeometry() = default;

  // Writes the particle's position (relative to the frame's origin) and direction.
  virtual void place(cEftParticlePrim& particle, const Matrix& frame);
  virtual float extent() const { return 0.0f; }
  virtual void drawDebug(std::uint32_t colour, const Matrix& at) const;
  // The launch direction at p for the block's direction type.
  virtual Vec3 getParticleWay(const Vec3& p, const Matrix& frame) const;

  const tEftParticle* emitter;

 protected:
  const cEftParticleParam& param() const;
  float scale() const;
  // A length or radius: full with flag bit 2, else random in (0.00001, full).
  float radiusOf(float full) const;
};

class cOvEftPGeometryPoint : public cOvEftPGeometry {
 public:
  using cOvEftPGeometry::cOvEftPGeometry;
  void place(cEftParticlePrim& particle, const Matrix& frame) override;
  void drawDebug(std::uint32_t colour, const Matrix& at) const override;
  Vec3 getParticleWay(const Vec3& p, const Matrix& frame) const override;
};

class cOvEftPGeometryLine : public cOvEftPGeometry {
 public:
  using cOvEftPGeometry::cOvEftPGeometry;
  void place(cEftParticlePrim& particle, const Matrix& frame) override;
  float extent() const override;
  void drawDebug(std::uint32_t colour, const Matrix& at) const override;
};

class cOvEftPGeometryCircle : public cOvEftPGeometry {
 public:
  using cOvEftPGeometry::cOvEftPGeometry;
  void place(cEftParticlePrim& particle, const Matrix& frame) override;
  float extent() const override;
  void drawDebug(std::uint32_t colour, const Matrix& at) const override;

  float angle = 0.0f;
};

class cOvEftPGeometrySphere : public cOvEftPGeometry {
 public:
  using cOvEftPGeometry::cOvEftPGeometry;
  void place(cEftParticlePrim& particle, const Matrix& frame) override;
  float extent() const override;
  void drawDebug(std::uint32_t colour, const Matrix& at) const override;
};

class cOvEftPGeometryCapsule : public cOvEftPGeometry {
 public:
  using cOvEftPGeometry::cOvEftPGeometry;
  void place(cEftParticlePrim& particle, const Matrix& frame) override;
  float extent() const override;
  void drawDebug(std::uint32_t colour, const Matrix& at) const override;
};

class cOvEftPGeometryCone : public cOvEftPGeometry {
 public:
  using cOvEftPGeometry::cOvEftPGeometry;
  void place(cEftParticlePrim& particle, const Matrix& frame) override;
  void drawDebug(std::uint32_t colour, const Matrix& at) const override;

  float angle = 0.0f;
};

// The shape for shape code 0 to 5; null for 6 to 15.
std::unique_ptr<cOvEftPGeometry> MakeParticleGeometry(std::uint8_t shape, const tEftParticle* owner);

}  // namespace Ov
