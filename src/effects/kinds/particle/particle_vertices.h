#pragma once

// The vertex bytes of an emitter's drawn particles: the orientation frame, the two span axes, the
// anchors, the vertex colours with hue shift, trail fade and trail tint, and the texture coordinates of
// the draw path. The draw (particle_draw.cpp) maps the buffer and runs the writers as jobs; this part
// needs no device, so it runs on its own in tests.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/matrix.h"
#include "effects/runtime/math/vec3.h"

namespace Ov {

class cEftParticlePrim;
class cEftPrimBase;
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

// Whether an emitter's particles can spin: without spin or spin jitter in its block every spin track
// stays at zero.
bool ParticlesMaySpin(const cEftParticleParam& param);

// The texture coordinates a path's vertices carry after position and colour: none (16 bytes), texture
// slot 0 (24), slots 0 to 2 with slot 1's threshold (the mask-flow layout, 44), or slot 0's previous,
// current and next cells with the cell fraction (the cell-blending layout, 44).
enum class ParticleUvs : std::uint8_t { kNone, kSlot0, kMaskSlots, kCells };

// What the writers take of one drawn particle. The particle jobs fill it while the record is still in
// their core's cache, so the draw reads one dense array instead of the scattered records: the record,
// and for a draw that needs nothing else (no spin, no frame of its own, not local, at most slot 0's
// texture) everything it reads but the texture coordinates (cDrawnUvs). Half a line: the draw streams
// through them.
struct cDrawnParticle {
  const cEftParticlePrim* record;
  Vec3 position;
  float width;
  float height;
  std::uint32_t color;  // the record's colour with the drawn alpha
};

// The texture coordinates drawn particles carry beside their entries: particle i's are the floats at
// data + i x step. For kSlot0 slot 0's window (left, right, top, bottom), with step 0 where the range's
// particles share it; for kMaskSlots the windows of slots 0, 1 and 2 and slot 1's threshold; for kCells
// the windows of the current, previous and next cells and the cell fraction; for kNone nothing. Every
// kind but kNone starts with slot 0's window.
struct cDrawnUvs {
  const float* data = nullptr;
  std::uint32_t step = 0;
  ParticleUvs kind = ParticleUvs::kNone;
};

// The particles of one emitter that take a vertex slot, in live order, kept in the ranges the particle
// jobs picked them in: range r holds its particles from r * rangeSize on, and its first vertex slot
// follows the slots of the ranges before it. Jobs fill only their own range.
class cDrawnList {
 public:
  // Empty, for `live` particles picked in ranges of `rangeSize` (not 0).
  void prepare(std::uint32_t live, std::uint32_t rangeSize);
  // From range `range`'s job: picks those of prims[0, count) that take a vertex slot, with the texture
  // coordinates the path of `uvs` draws (cDrawnUvs; slot 0's window at least). Their spin is read only
  // where they `maySpin` (ParticlesMaySpin): it sits on a line of the record that nothing else of a
  // frame touches.
  void pick(std::uint32_t range, const cEftPrimBase* const* prims, std::uint32_t count, bool maySpin,
            ParticleUvs uvs);
  // From range `range`'s job, after the particle jobs picked it as they stepped: the texture
  // coordinates `uvs` draws of its particles, while their records are in this core's cache; for the
  // paths that draw no more than slot 0, its `window`, which all of them share.
  void capture(std::uint32_t range, ParticleUvs uvs, const float window[4]);
  // Once every range is picked: their slots one after the other.
  void join();
  // prepare, pick and join over the whole live list on the calling thread.
  void collect(const std::vector<cEftPrimBase*>& live, std::uint32_t rangeSize, bool maySpin,
               ParticleUvs uvs);

  std::uint32_t count() const { return count_; }
  std::uint32_t rangeSize() const { return rangeSize_; }
  std::uint32_t ranges() const { return std::uint32_t(counts_.size()); }
  // Range r's picked particles, their number, its first vertex slot (its index among all picked), and
  // whether one of them spins (which needs the record).
  const cDrawnParticle* range(std::uint32_t r) const { return entries_.data() + std::size_t(r) * rangeSize_; }
  std::uint32_t rangeCount(std::uint32_t r) const { return counts_[r]; }
  std::uint32_t rangeFirst(std::uint32_t r) const { return firsts_[r]; }
  bool rangeSpins(std::uint32_t r) const { return spins_[r] != 0; }
  // Range r's texture coordinates beside the entries, where pick() or capture() took them.
  cDrawnUvs rangeUvs(std::uint32_t r) const;
  // For particle jobs that pick while they step: range r's entries, to be filled in order, then its
  // count and whether one of them spins.
  cDrawnParticle* rangeOut(std::uint32_t r) { return entries_.data() + std::size_t(r) * rangeSize_; }
  void setRange(std::uint32_t r, std::uint32_t count, bool spins) {
    counts_[r] = count;
    spins_[r] = spins ? 1 : 0;
    uvKinds_[r] = std::uint8_t(ParticleUvs::kNone);
  }
  // The picked records in slot order.
  std::vector<const cEftParticlePrim*> records() const;

 private:
  static constexpr std::uint32_t kUvFloats = 16;
  // In uvKinds_: the range's particles share the window in windows_.
  static constexpr std::uint8_t kSharedWindow = 0x80;

  std::vector<cDrawnParticle> entries_;
  // Beside entries_, kUvFloats for each; left uninitialised, so that only the ranges of the paths that
  // carry them are touched.
  std::unique_ptr<float[]> uvs_;
  std::size_t uvCapacity_ = 0;  // entries uvs_ has room for
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint32_t> firsts_;
  std::vector<std::uint8_t> spins_;
  std::vector<std::uint8_t> uvKinds_;
  std::vector<std::array<float, 4>> windows_;
  std::uint32_t rangeSize_ = 1;
  std::uint32_t count_ = 0;
};

// Writes the vertices of one draw. Everything the block and the view fix for all particles (the camera
// rows the axis pair spans, the anchors, the colour rules) is worked out once here, so the walk over
// the particles only reads each record once. The view must outlive the writer.
class cParticleWriter {
 public:
  cParticleWriter(const cEftParticleParam& param, const cParticleView& view, ParticleUvs uvs,
                  std::uint32_t stride);
  // Whether a writer for `param` writes picked particles from their drawn entries (with what was
  // captured beside them) rather than from their records: not where they turn on their own axes or are
  // local.
  static bool WritesFromEntries(const cEftParticleParam& param, bool local);

  // Vertices of particles[0, count) from `out` on, ParticleVertexCount(primType) each, `stride` apart.
  void write(const cEftParticlePrim* const* particles, std::uint32_t count, std::uint8_t* out) const;
  // The same from picked particles, with the texture coordinates beside them (cDrawnList::rangeUvs);
  // `spins` when one of them may spin. Without the coordinates its path draws they are written from
  // their records.
  void write(const cDrawnParticle* particles, std::uint32_t count, std::uint8_t* out, bool spins,
             const cDrawnUvs& uvs) const;

  // The positions and colours of one particle's vertices, in index order.
  void corners(const cEftParticlePrim& particle, Vec3 positions[4], VertexColor colors[4]) const;

 private:
  struct Corners;
  template <class Source>
  void writeAny(const Source* particles, std::uint32_t count, std::uint8_t* out) const;
  template <ParticleUvs kUvs, std::uint32_t kVertices, class Source>
  void writeAll(const Source* particles, std::uint32_t count, std::uint8_t* out) const;
  template <ParticleUvs kUvs, std::uint32_t kVertices>
  void writePicked(const cDrawnParticle* particles, std::uint32_t count, std::uint8_t* out,
                   const cDrawnUvs& uvs) const;
  template <std::uint32_t kVertices>
  void place(const cEftParticlePrim& particle, Corners& c) const;
  template <std::uint32_t kVertices>
  void span(const Vec3& p, const Vec3& a, const Vec3& b, std::uint32_t argb, Corners& c) const;
  // The front and rear vertex colours of a particle's colour.
  void colors(std::uint32_t argb, std::uint32_t& front, std::uint32_t& rear) const;
  // The axes of a particle with a frame of its own or a spin.
  void turnedAxes(const cEftParticlePrim& particle, const Matrix* instanceMatrix, const Vec3& spin, bool spun,
                  Vec3& a, Vec3& b) const;

  const cParticleView& view_;
  ParticleUvs uvs_;
  std::uint32_t stride_;
  std::uint8_t primType_;
  std::uint8_t orientation_;
  std::uint8_t pair_;
  std::uint8_t anchorU_;
  std::uint8_t anchorV_;
  bool hasAxes_;     // neither a point nor an orientation or axis pair that spans nothing
  bool rearTinted_;  // trail tint on a line or quad
  bool rearFaded_;   // trail fade on a line or quad
  // Whether picked particles that do not spin are drawn from their picked fields and texture
  // coordinates alone.
  bool fromPicked_;
  // The camera rows of the axis pair, for the orientations that take them unturned.
  Vec3 cameraRowA_;
  Vec3 cameraRowB_;
};

// The positions and colours of the particle's ParticleVertexCount(primType) vertices, in index order.
void ParticleCorners(const cEftParticleParam& param, const cParticleView& view,
                     const cEftParticlePrim& particle, Vec3 positions[4], VertexColor colors[4]);

}  // namespace Ov
