#include "effects/kinds/particle/particle_vertices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "effects/kinds/emitter/eft_ins_base.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/runtime/math/color.h"
#include "platform/system/cpu_dispatch.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;
// Drawn particles sit anywhere in the pool, so the walk asks for the records a few particles ahead.
constexpr std::uint32_t kFetchAhead = 16;

Vec3 Row(const Matrix& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

void SetRow(Matrix& m, int row, const Vec3& v) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
}

Vec3 UnitOrZero(const Vec3& v) { return v.lengthSq() > 0.0f ? v.normalize() : Vec3{}; }

// The two frame rows each axisPair spans.
constexpr int kPairRows[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};

Color FullySaturated(Color c) {
  // White and black have no hue to saturate (whatever their alpha).
  const std::uint32_t rgb = c.argb & 0x00FFFFFFu;
  if (rgb == 0x00FFFFFFu || rgb == 0) return c;
  Hsv hsv = RgbToHsv(c);
  hsv.saturation = 255;
  return HsvToRgb(hsv);
}

// A colour as the four vertex bytes red, green, blue, alpha, read as one little-endian word.
static_assert(std::endian::native == std::endian::little);
[[gnu::always_inline]] inline std::uint32_t VertexBytes(Color c) {
  const std::uint32_t argb = c.argb;
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

// The corner texture coordinates of a cell or scroll window: vertices 0 to 3 take (left, top),
// (right, top), (right, bottom), (left, bottom), the cTexAnm corners 0, 2, 3, 1.
struct UvRect {
  float left, right, top, bottom;
  float u(std::uint32_t vertex) const { return vertex == 1 || vertex == 2 ? right : left; }
  float v(std::uint32_t vertex) const { return vertex >= 2 ? bottom : top; }
};

// cTexAnm::getUV's corners 0 and 3, with the cell's column and row worked out once.
UvRect CellRect(const cTexAnm& anim, std::uint8_t cell) {
  const bool empty = anim.columns == 0 || anim.rows == 0;
  const int col = empty ? 0 : cell % anim.columns;
  const int row = empty ? 0 : cell / anim.columns;
  const float left = float(col) * anim.cellWidth + anim.originU;
  const float top = float(row) * anim.cellHeight + anim.originV;
  return {left, left + anim.cellWidth, top, top + anim.cellHeight};
}

UvRect SlotRect(const cEftTexSlotState& slot) {
  if (slot.anim.mode != cTexAnm::kScroll) return CellRect(slot.anim, slot.anim.currentCell);
  const float du = slot.param ? slot.param->uScale : 1.0f, dv = slot.param ? slot.param->vScale : 1.0f;
  // u + 0 and v + 0 on purpose: a scroll start of -0 is written as +0.
  return {slot.u + 0.0f, slot.u + du, slot.v + 0.0f, slot.v + dv};
}

// Vertex fields are stored one by one straight into the buffer: a vertex built whole on the stack
// and copied out is read back before its parts have left the store buffer.
template <class T>
void Put(std::uint8_t* out, std::size_t at, const T& value) {
  std::memcpy(out + at, &value, sizeof value);
}
void PutHead(std::uint8_t* out, const Vec3& position, std::uint32_t color) {
  Put(out, 0, position.x);
  Put(out, 4, position.y);
  Put(out, 8, position.z);
  Put(out, 12, color);
}
void PutUv(std::uint8_t* out, std::size_t at, const UvRect& r, std::uint32_t vertex) {
  Put(out, at, r.u(vertex));
  Put(out, at + 4, r.v(vertex));
}

// Upright particles: v runs along a world axis, y for the pairs 0 and 5 (and whatever spins).
Vec3 UprightAxis(std::uint8_t pair, float h) {
  if (pair == 0 || pair == 5) return {0.0f, h, 0.0f};
  if (pair == 1 || pair == 3) return {0.0f, 0.0f, h};
  return {h, 0.0f, 0.0f};
}

// The corners of a particle at p spanned by its u axis a and v axis b, placed by the anchors: the
// same steps on Vec3 and on vector lanes.
template <std::uint32_t kVertices, class V>
[[gnu::always_inline]] inline void SpanCorners(const V& p, const V& a, const V& b, std::uint8_t anchorU,
                                               std::uint8_t anchorV, V at[4]) {
  for (std::uint32_t i = 0; i < kVertices; ++i) at[i] = p;
  if constexpr (kVertices == 2) {
    if (anchorU == 0) {
      at[1] += a * 2.0f;
    } else if (anchorU == 2) {
      at[0] -= a * 2.0f;
    } else {
      at[0] -= a;
      at[1] += a;
    }
  } else if constexpr (kVertices == 3) {
    if (anchorU == 0) {
      at[2] += a * 2.0f;
    } else if (anchorU == 2) {
      at[1] -= a * 2.0f;
    } else {
      at[1] += a;
      at[2] -= a;
    }
    if (anchorV == 0) {
      at[1] -= b * 2.0f;
      at[2] -= b * 2.0f;
    } else if (anchorV == 2) {
      at[0] += b * 2.0f;
    } else {
      at[0] += b;
      at[1] -= b;
      at[2] -= b;
    }
  } else if constexpr (kVertices == 4) {
    if (anchorU == 0) {
      at[1] += a * 2.0f;
      at[2] += a * 2.0f;
    } else if (anchorU == 2) {
      at[0] -= a * 2.0f;
      at[3] -= a * 2.0f;
    } else {
      at[0] -= a;
      at[3] -= a;
      at[1] += a;
      at[2] += a;
    }
    if (anchorV == 0) {
      at[2] -= b * 2.0f;
      at[3] -= b * 2.0f;
    } else if (anchorV == 2) {
      at[0] += b * 2.0f;
      at[1] += b * 2.0f;
    } else {
      at[0] += b;
      at[1] += b;
      at[2] -= b;
      at[3] -= b;
    }
  }
}

const cEftParticlePrim& RecordOf(const cEftParticlePrim* particle) { return *particle; }
const cEftParticlePrim& RecordOf(const cDrawnParticle& particle) { return *particle.record; }

// The cache lines of a particle record the writers read, for each place a record can start within a
// line, so the walk asks for each of those lines once.
class cRecordLines {
 public:
  // The lines for every uv choice, with and without the particle's own directions; the same for every
  // record, so worked out once from whichever comes first.
  static const cRecordLines& Of(const cEftParticlePrim& sample, ParticleUvs uvs, bool directions) {
    static const auto table = [&sample] {
      std::array<cRecordLines, 8> lines;
      for (int uv = 0; uv < 4; ++uv)
        for (int d = 0; d < 2; ++d) lines[std::size_t(uv * 2 + d)].build(sample, ParticleUvs(uv), d != 0);
      return lines;
    }();
    return table[std::size_t(uvs) * 2 + (directions ? 1 : 0)];
  }

  void fetch(const cEftParticlePrim* record) const {
    const auto* at = reinterpret_cast<const char*>(record);
    const std::uint32_t shift = std::uint32_t(reinterpret_cast<std::uintptr_t>(at) & 63) / 8;
    for (std::uint32_t i = 0; i < counts_[shift]; ++i) __builtin_prefetch(at + offsets_[shift][i], 0);
  }

 private:
  static constexpr std::uint32_t kShifts = 8;  // records are at least 8-byte aligned
  static constexpr std::uint32_t kMaxLines = 16;

  void build(const cEftParticlePrim& sample, ParticleUvs uvs, bool directions) {
    const auto* base = reinterpret_cast<const char*>(&sample);
    constexpr std::uint32_t kMaxFields = 32;
    std::uint32_t spans[kMaxFields][2];
    std::uint32_t count = 0;
    auto field = [&](const auto& member) {
      if (count == kMaxFields) return;  // the masked path reads the most: 24
      const auto at = std::uint32_t(reinterpret_cast<const char*>(&member) - base);
      spans[count][0] = at;
      spans[count][1] = at + std::uint32_t(sizeof member) - 1;
      ++count;
    };
    field(sample.instance);
    field(sample.fade);
    field(sample.position);
    field(sample.width);
    field(sample.height);
    for (const auto& spin : sample.spin) field(spin.currentValue);
    field(sample.color);
    if (directions) {
      field(sample.direction);
      field(sample.side);
    }
    const int slots = uvs == ParticleUvs::kNone ? 0 : uvs == ParticleUvs::kMaskSlots ? 3 : 1;
    for (int k = 0; k < slots; ++k) {
      field(sample.slots[k].param);
      field(sample.slots[k].u);
      field(sample.slots[k].v);
      field(sample.slots[k].anim);
    }
    if (uvs == ParticleUvs::kMaskSlots) field(sample.slots[1].threshold.currentValue);
    for (std::uint32_t shift = 0; shift < kShifts; ++shift) {
      const std::uint32_t start = shift * 8;  // where the record starts within its first line
      std::uint64_t lines = 0;                // bit n: the record's line n
      for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t line = (spans[i][0] + start) / 64; line <= (spans[i][1] + start) / 64; ++line)
          lines |= std::uint64_t(1) << (line & 63);
      std::uint32_t n = 0;
      for (std::uint32_t line = 0; line < 64 && n < kMaxLines; ++line)
        if (lines >> line & 1) offsets_[shift][n++] = std::int32_t(line * 64) - std::int32_t(start);
      counts_[shift] = n;
    }
  }

  std::int32_t offsets_[kShifts][kMaxLines] = {};
  std::uint32_t counts_[kShifts] = {};
};

}  // namespace

bool ParticlesMaySpin(const cEftParticleParam& param) {
  for (int axis = 0; axis < 3; ++axis) {
    if (param.spin[axis].from != 0 || param.spin[axis].to != 0 || param.spinJitter[2 * axis] != 0 ||
        param.spinJitter[2 * axis + 1] != 0)
      return true;
  }
  return false;
}

namespace {

// What cDrawnUvs of kind `uvs` holds for one particle, read from its record as the writers read it.
void CaptureUvs(ParticleUvs uvs, const cEftParticlePrim& particle, float* out) {
  auto put = [&out](const UvRect& r) {
    out[0] = r.left;
    out[1] = r.right;
    out[2] = r.top;
    out[3] = r.bottom;
    out += 4;
  };
  if (uvs == ParticleUvs::kMaskSlots) {
    put(SlotRect(particle.slots[0]));
    put(SlotRect(particle.slots[1]));
    put(SlotRect(particle.slots[2]));
    out[0] = particle.slots[1].threshold.currentValue;
  } else if (uvs == ParticleUvs::kCells) {
    const cTexAnm& anim = particle.slots[0].anim;
    put(CellRect(anim, anim.currentCell));
    put(CellRect(anim, anim.previousCell));
    put(CellRect(anim, anim.nextCell));
    out[0] = anim.stepAccumulator;
  }
}

bool CarriesUvs(ParticleUvs uvs) { return uvs == ParticleUvs::kMaskSlots || uvs == ParticleUvs::kCells; }

const cEftParticlePrim* Record(const cEftPrimBase* prim) {
  return static_cast<const cEftParticlePrim*>(prim);
}

// The lines CaptureUvs reads (with those of the picked fields, which are in the cache already).
const cRecordLines& SlotLines(const cEftPrimBase& sample, ParticleUvs uvs) {
  return cRecordLines::Of(*Record(&sample), uvs, false);
}

}  // namespace

cDrawnUvs cDrawnList::rangeUvs(std::uint32_t r) const {
  const std::uint8_t kind = uvKinds_[r];
  if (kind & kSharedWindow) return {windows_[r].data(), 0, ParticleUvs::kSlot0};
  const auto uvs = ParticleUvs(kind);
  // Slot 0's windows alone lie packed.
  return {uvs_.get() + std::size_t(r) * rangeSize_ * kUvFloats, uvs == ParticleUvs::kSlot0 ? 4 : kUvFloats,
          uvs};
}

void cDrawnList::prepare(std::uint32_t live, std::uint32_t rangeSize) {
  rangeSize_ = rangeSize;
  const std::uint32_t ranges = (live + rangeSize - 1) / rangeSize;
  if (entries_.size() < live) entries_.resize(live);
  // Whole ranges: a range's texture coordinates start at its first entry's whatever its count.
  const std::size_t room = std::size_t(ranges) * rangeSize;
  if (uvCapacity_ < room) {
    uvs_ = std::make_unique_for_overwrite<float[]>(room * kUvFloats);
    uvCapacity_ = room;
  }
  counts_.assign(ranges, 0);
  firsts_.assign(ranges, 0);
  spins_.assign(ranges, 0);
  uvKinds_.assign(ranges, std::uint8_t(ParticleUvs::kNone));
  windows_.resize(ranges);
  count_ = 0;
}

void cDrawnList::pick(std::uint32_t range, const cEftPrimBase* const* prims, std::uint32_t count,
                      bool maySpin, ParticleUvs uvs) {
  cDrawnParticle* out = entries_.data() + std::size_t(range) * rangeSize_;
  float* coordinates = uvs_.get() + std::size_t(range) * rangeSize_ * kUvFloats;
  const bool carries = CarriesUvs(uvs);
  // The slots' lines the step did not read come in cold: they are asked for ahead.
  const cRecordLines* lines = carries && count != 0 ? &SlotLines(*prims[0], uvs) : nullptr;
  if (lines)
    for (std::uint32_t i = 0; i < std::min(count, kFetchAhead); ++i) lines->fetch(Record(prims[i]));
  std::uint32_t n = 0;
  bool spins = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (lines && i + kFetchAhead < count) lines->fetch(Record(prims[i + kFetchAhead]));
    const auto& particle = static_cast<const cEftParticlePrim&>(*prims[i]);
    const std::uint8_t alpha = SlotAlpha(particle);
    if (alpha == 0) continue;
    if (carries) {
      CaptureUvs(uvs, particle, coordinates + std::size_t(n) * kUvFloats);
    } else {
      const UvRect uv = SlotRect(particle.slots[0]);
      float* window = coordinates + std::size_t(n) * 4;
      window[0] = uv.left;
      window[1] = uv.right;
      window[2] = uv.top;
      window[3] = uv.bottom;
    }
    out[n++] = DrawnEntry(particle, alpha);
    if (maySpin) {
      const Vec3 spin(particle.spin[0].currentValue, particle.spin[1].currentValue,
                      particle.spin[2].currentValue);
      spins = spins || spin.lengthSq() > kTiny;
    }
  }
  counts_[range] = n;
  spins_[range] = spins ? 1 : 0;
  uvKinds_[range] = std::uint8_t(carries ? uvs : ParticleUvs::kSlot0);
}

void cDrawnList::capture(std::uint32_t range, ParticleUvs uvs, const float window[4]) {
  if (!CarriesUvs(uvs)) {
    std::copy(window, window + 4, windows_[range].begin());
    uvKinds_[range] = kSharedWindow;
    return;
  }
  const cDrawnParticle* entries = entries_.data() + std::size_t(range) * rangeSize_;
  float* coordinates = uvs_.get() + std::size_t(range) * rangeSize_ * kUvFloats;
  const std::uint32_t count = counts_[range];
  if (count == 0) return;
  const cRecordLines& lines = SlotLines(*entries[0].record, uvs);
  for (std::uint32_t i = 0; i < std::min(count, kFetchAhead); ++i) lines.fetch(entries[i].record);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i + kFetchAhead < count) lines.fetch(entries[i + kFetchAhead].record);
    CaptureUvs(uvs, *entries[i].record, coordinates + std::size_t(i) * kUvFloats);
  }
  uvKinds_[range] = std::uint8_t(uvs);
}

void cDrawnList::join() {
  std::uint32_t first = 0;
  for (std::size_t r = 0; r < counts_.size(); ++r) {
    firsts_[r] = first;
    first += counts_[r];
  }
  count_ = first;
}

void cDrawnList::collect(const std::vector<cEftPrimBase*>& live, std::uint32_t rangeSize, bool maySpin,
                         ParticleUvs uvs) {
  const auto count = std::uint32_t(live.size());
  prepare(count, rangeSize);
  for (std::uint32_t first = 0, r = 0; first < count; first += rangeSize, ++r)
    pick(r, live.data() + first, std::min(rangeSize, count - first), maySpin, uvs);
  join();
}

std::vector<const cEftParticlePrim*> cDrawnList::records() const {
  std::vector<const cEftParticlePrim*> out;
  out.reserve(count_);
  for (std::uint32_t r = 0; r < ranges(); ++r)
    for (std::uint32_t i = 0; i < counts_[r]; ++i) out.push_back(range(r)[i].record);
  return out;
}

struct cParticleWriter::Corners {
  Vec3 at[4];
  std::uint32_t front;  // colour of every vertex
  std::uint32_t rear;   // of the rear vertices of lines and quads
};

namespace {

// Lines and quads carry the rear colour at vertex 0, quads at vertex 3 too.
template <std::uint32_t kVertices, class Corners>
std::uint32_t ColorOf(const Corners& c, std::uint32_t v) {
  return (v == 0 || v == 3) && (kVertices == 2 || kVertices == 4) ? c.rear : c.front;
}

// The vertices of one particle in the layouts of position and colour, with slot 0's uv or without;
// answers where the next particle's start.
template <ParticleUvs kUvs, std::uint32_t kVertices, class Corners>
[[gnu::always_inline]] inline std::uint8_t* PutSimple(std::uint8_t* out, std::uint32_t stride,
                                                      const Corners& c, const UvRect& r) {
  for (std::uint32_t v = 0; v < kVertices; ++v, out += stride) {
    PutHead(out, c.at[v], ColorOf<kVertices>(c, v));
    if constexpr (kUvs == ParticleUvs::kSlot0) PutUv(out, 16, r, v);
  }
  return out;
}

}  // namespace

cParticleWriter::cParticleWriter(const cEftParticleParam& param, const cParticleView& view, ParticleUvs uvs,
                                 std::uint32_t stride)
    : view_(view),
      uvs_(uvs),
      stride_(stride),
      primType_(param.primType()),
      orientation_(param.orientation()),
      pair_(param.axisPair()),
      anchorU_(param.anchorU()),
      anchorV_(param.anchorV()) {
  hasAxes_ = primType_ != kPtclPoint && orientation_ <= 3 && pair_ < 6;
  const bool trailed = primType_ == kPtclLine || primType_ == kPtclQuad;
  rearTinted_ = trailed && (param.particleFlags & kPtclTrailTint);
  rearFaded_ = trailed && (param.particleFlags & kPtclTrailFade);
  if (hasAxes_) {
    cameraRowA_ = Row(view.cameraWorld, kPairRows[pair_][0]);
    cameraRowB_ = Row(view.cameraWorld, kPairRows[pair_][1]);
  }
  fromPicked_ = WritesFromEntries(param, view.local);
}

bool cParticleWriter::WritesFromEntries(const cEftParticleParam& param, bool local) {
  const std::uint8_t orientation = param.orientation();
  const bool hasAxes = param.primType() != kPtclPoint && orientation <= 3 && param.axisPair() < 6;
  return (!hasAxes || orientation == 0 || orientation == 2) && !local;
}

void cParticleWriter::turnedAxes(const cEftParticlePrim& particle, const Matrix* instanceMatrix,
                                 const Vec3& spin, bool spun, Vec3& a, Vec3& b) const {
  Vec3 rows[3] = {Row(view_.cameraWorld, 0), Row(view_.cameraWorld, 1), Row(view_.cameraWorld, 2)};
  if (orientation_ == 1 || orientation_ == 3) {
    const Vec3 d = instanceMatrix ? particle.direction.transformNormal(*instanceMatrix) : particle.direction;
    if (orientation_ == 1) {
      rows[0] = d;
      rows[2] = view_.viewDir;
      rows[1] = UnitOrZero(view_.viewDir.cross(d));
    } else {
      const Vec3 side = instanceMatrix ? particle.side.transformNormal(*instanceMatrix) : particle.side;
      rows[2] = d;
      rows[1] = side;
      rows[0] = UnitOrZero(side.cross(d));
    }
  }
  if (spun) {
    Matrix m = view_.cameraWorld;
    for (int row = 0; row < 3; ++row) SetRow(m, row, rows[row]);
    RotateMatrixDeg(m, spin);
    for (int row = 0; row < 3; ++row) rows[row] = Row(m, row);
  }
  a = rows[kPairRows[pair_][0]] * particle.width;
  b = rows[kPairRows[pair_][1]] * particle.height;
}

template <std::uint32_t kVertices>
[[gnu::always_inline]] inline void cParticleWriter::place(const cEftParticlePrim& particle,
                                                          Corners& c) const {
  const Matrix* instanceMatrix = view_.local && particle.instance ? &particle.instance->matrix : nullptr;
  const Vec3 p = instanceMatrix ? particle.position.transform(*instanceMatrix) : particle.position;
  Vec3 a, b;  // the u and v axes; zero where nothing spans them
  if (hasAxes_) {
    const Vec3 spin(particle.spin[0].currentValue, particle.spin[1].currentValue,
                    particle.spin[2].currentValue);
    const bool spun = spin.lengthSq() > kTiny;
    if (!spun && (orientation_ == 0 || orientation_ == 2)) {
      a = cameraRowA_ * particle.width;
      b = cameraRowB_ * particle.height;
    } else {
      turnedAxes(particle, instanceMatrix, spin, spun, a, b);
    }
    if (orientation_ == 2) b = UprightAxis(spun ? 0 : pair_, particle.height);
  }

  span<kVertices>(p, a, b, (particle.color & 0x00FFFFFFu) | (std::uint32_t(DrawnAlpha(particle)) << 24), c);
}

template <std::uint32_t kVertices>
[[gnu::always_inline]] inline void cParticleWriter::span(const Vec3& p, const Vec3& a, const Vec3& b,
                                                         std::uint32_t argb, Corners& c) const {
  SpanCorners<kVertices>(p, a, b, anchorU_, anchorV_, c.at);
  colors(argb, c.front, c.rear);
}

[[gnu::always_inline]] inline void cParticleWriter::colors(std::uint32_t argb, std::uint32_t& front,
                                                           std::uint32_t& rear) const {
  Color color(argb);
  if (view_.hueShift != 0) color = ShiftHue(color, view_.hueShift);
  front = VertexBytes(color);
  rear = front;
  if (rearTinted_ || rearFaded_) {
    if (rearTinted_) color = FullySaturated(color);
    if (rearFaded_) color = Color(color.argb & 0x00FFFFFFu);
    rear = VertexBytes(color);
  }
}

template <ParticleUvs kUvs, std::uint32_t kVertices, class Source>
void cParticleWriter::writeAll(const Source* particles, std::uint32_t count, std::uint8_t* out) const {
  const bool directions = orientation_ == 1 || orientation_ == 3;
  const cRecordLines& lines = cRecordLines::Of(RecordOf(particles[0]), kUvs, directions && hasAxes_);
  for (std::uint32_t i = 0; i < std::min(count, kFetchAhead); ++i) lines.fetch(&RecordOf(particles[i]));
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i + kFetchAhead < count) lines.fetch(&RecordOf(particles[i + kFetchAhead]));
    const cEftParticlePrim& particle = RecordOf(particles[i]);
    Corners c;
    place<kVertices>(particle, c);
    auto colorOf = [&](std::uint32_t v) { return ColorOf<kVertices>(c, v); };
    // Layouts: position and colour, then uv (24 bytes); uv of slots 0, 1 with slot 1's threshold, and 2
    // (mask flow, 44); uv of the previous, current and next cells and the cell fraction (44).
    if constexpr (kUvs == ParticleUvs::kNone || kUvs == ParticleUvs::kSlot0) {
      out = PutSimple<kUvs, kVertices>(out, stride_, c,
                                       kUvs == ParticleUvs::kSlot0 ? SlotRect(particle.slots[0]) : UvRect{});
    } else if constexpr (kUvs == ParticleUvs::kMaskSlots) {
      const UvRect r0 = SlotRect(particle.slots[0]), r1 = SlotRect(particle.slots[1]),
                   r2 = SlotRect(particle.slots[2]);
      const float threshold = particle.slots[1].threshold.currentValue;
      for (std::uint32_t v = 0; v < kVertices; ++v, out += stride_) {
        PutHead(out, c.at[v], colorOf(v));
        PutUv(out, 16, r0, v);
        PutUv(out, 24, r1, v);
        Put(out, 32, threshold);
        PutUv(out, 36, r2, v);
      }
    } else {
      const cTexAnm& anim = particle.slots[0].anim;
      const UvRect previous = CellRect(anim, anim.previousCell), current = CellRect(anim, anim.currentCell),
                   next = CellRect(anim, anim.nextCell);
      for (std::uint32_t v = 0; v < kVertices; ++v, out += stride_) {
        PutHead(out, c.at[v], colorOf(v));
        PutUv(out, 16, previous, v);
        PutUv(out, 24, current, v);
        PutUv(out, 32, next, v);
        Put(out, 40, anim.stepAccumulator);
      }
    }
  }
}

#if defined(__SSE2__)
namespace {

// A vector's x, y and z in lanes 0 to 2, lane 3 zero.
[[gnu::always_inline]] inline __m128 Lanes(const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// Four float lanes (x, y, z and one more) with the arithmetic SpanCorners uses, each lane's step the
// one Vec3 takes.
struct Lanes4 {
  __m128 v;
  friend Lanes4 operator+(Lanes4 a, Lanes4 b) { return {_mm_add_ps(a.v, b.v)}; }
  friend Lanes4 operator-(Lanes4 a, Lanes4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend Lanes4 operator*(Lanes4 a, float s) { return {_mm_mul_ps(a.v, _mm_set1_ps(s))}; }
  Lanes4& operator+=(Lanes4 w) { return *this = *this + w; }
  Lanes4& operator-=(Lanes4 w) { return *this = *this - w; }
};

// A window's corner uvs on vector lanes: vertices 0 and 1 in one register, 2 and 3 in the other.
struct WindowCorners {
  static WindowCorners Of(const float* window) {
    const __m128 w = _mm_loadu_ps(window);  // left, right, top, bottom
    return {_mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 1, 2, 0)), _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 0, 3, 1))};
  }
  void put(std::uint8_t* at, std::uint32_t vertex) const {
    if (vertex % 2 == 0)
      _mm_storel_pi(reinterpret_cast<__m64*>(at), pairs[vertex / 2]);
    else
      _mm_storeh_pi(reinterpret_cast<__m64*>(at), pairs[vertex / 2]);
  }
  __m128 pairs[2];
};

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef std::int32_t Ints4 __attribute__((vector_size(16)));
// Bytes 0 to 3 of a colour word (blue, green, red, alpha) to bytes 12 to 15 as red, green, blue, alpha
// (VertexBytes); the other bytes are left to be replaced.
constexpr Bytes16 kColorToLane3 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 3};

// What WriteSpanned takes, by reference, so that no vector crosses into the kernel's two builds.
struct cSpannedWrite {
  const cDrawnParticle* particles;
  std::uint32_t count;
  std::uint8_t* out;
  std::uint32_t stride;
  Vec3 rowA;
  Vec3 rowB;
  bool upright;
  Vec3 uprightAxis;
  const cDrawnUvs* uvs;
};

// The vertex bytes of lines and quads drawn from picked fields alone, with their camera-row axes and one
// colour for every vertex, anchors fixed at compile time: the general walk's branches for each particle
// cost as much as its arithmetic. With slot 0's uv, the vertices (VertexPositionColorUv, back to back) go
// out as three 16-byte stores for each two. A kernel (cpu_dispatch.h): with AVX2 the same instructions
// take three operands and need no copies between them.
template <ParticleUvs kUvs, std::uint32_t kVertices, std::uint8_t kAnchorU, std::uint8_t kAnchorV>
[[gnu::always_inline]] inline void WriteSpanned(const cSpannedWrite& write) {
  static_assert(kVertices == 2 || kVertices == 4);
  static_assert(kUvs == ParticleUvs::kNone || kUvs == ParticleUvs::kSlot0);
  const cDrawnParticle* particles = write.particles;
  const std::uint32_t count = write.count;
  std::uint8_t* out = write.out;
  const std::uint32_t stride = write.stride;
  const __m128 rowA = Lanes(write.rowA), rowB = Lanes(write.rowB);
  const bool upright = write.upright;
  // Upright particles: v along one world axis (UprightAxis), the other lanes +0 as there.
  const __m128 uprightLane =
      _mm_cmpneq_ps(Lanes(write.uprightAxis), _mm_setzero_ps());  // all ones on the axis's lane
  const float* data = write.uvs->data;
  const std::uint32_t step = write.uvs->step;
  // A window the particles share is worked out once.
  WindowCorners window{};
  if constexpr (kUvs == ParticleUvs::kSlot0) window = WindowCorners::Of(data);
  for (std::uint32_t i = 0; i < count; ++i) {
    const cDrawnParticle& particle = particles[i];
    const __m128 p = _mm_loadu_ps(&particle.position.x);  // x, y, z and the width, masked below
    const __m128 a = _mm_mul_ps(rowA, _mm_set1_ps(particle.width));
    const __m128 b = upright ? _mm_and_ps(_mm_set1_ps(particle.height), uprightLane)
                             : _mm_mul_ps(rowB, _mm_set1_ps(particle.height));
    Lanes4 at[4];
    SpanCorners<kVertices>(Lanes4{p}, Lanes4{a}, Lanes4{b}, kAnchorU, kAnchorV, at);
    // VertexBytes of the colour in lane 3, which takes the place of the width's: one byte shuffle and
    // a blend for each vertex where the processor has them.
    const Bytes16 argb = __builtin_bit_cast(Bytes16, _mm_cvtsi32_si128(std::int32_t(particle.color)));
    const Floats4 colorLane = __builtin_bit_cast(Floats4, __builtin_shuffle(argb, kColorToLane3));
    __m128 heads[kVertices];
    for (std::uint32_t v = 0; v < kVertices; ++v) {
      heads[v] = __builtin_bit_cast(
          __m128, __builtin_shuffle(__builtin_bit_cast(Floats4, at[v].v), colorLane, Ints4{0, 1, 2, 7}));
    }
    if constexpr (kUvs == ParticleUvs::kSlot0) {
      if (step != 0) window = WindowCorners::Of(data + std::size_t(i) * step);
      auto* pair = reinterpret_cast<float*>(out);
      for (std::uint32_t v = 0; v < kVertices; v += 2, pair += 12) {
        const __m128 uv = window.pairs[v / 2];  // u and v of vertices v and v + 1
        _mm_storeu_ps(pair, heads[v]);
        _mm_storeu_ps(pair + 4, _mm_movelh_ps(uv, heads[v + 1]));
        _mm_storeu_ps(pair + 8, _mm_shuffle_ps(heads[v + 1], uv, _MM_SHUFFLE(3, 2, 3, 2)));
      }
      out += kVertices * sizeof(VertexPositionColorUv);
    } else {
      for (std::uint32_t v = 0; v < kVertices; ++v, out += stride)
        _mm_storeu_ps(reinterpret_cast<float*>(out), heads[v]);
    }
  }
}

#if !defined(__clang__)
// The intrinsics' placeholder for lanes a broadcast leaves alone reads as uninitialised to the compiler
// once the function has an optimize attribute; vectors here never cross a real call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
// WriteSpanned's quads with slot 0's uv on AVX-512 (HasAvx512), a quad's four corners in one register,
// corner v in lanes 4v to 4v + 3: each lane takes SpanCorners' steps for its corner (masked adds and
// subtractions, in the same order), the colour goes to every fourth lane, and two permutes lay out the
// 96 bytes with the uvs. Contraction is off, as for the other AVX-512 copies (cpu_dispatch.h).
template <std::uint8_t kAnchorU, std::uint8_t kAnchorV>
[[gnu::target("avx512f,avx512bw,avx512vl,avx512dq"), gnu::optimize("fp-contract=off")]] void WriteQuadsWide(
    const cSpannedWrite& write) {
  auto wide = [](const Vec3& v) __attribute__((always_inline)) {
    return _mm512_broadcast_f32x4(_mm_setr_ps(v.x, v.y, v.z, 0.0f));
  };
  const __m512 rowA = wide(write.rowA), rowB = wide(write.rowB);
  const bool upright = write.upright;
  // Upright particles: v along one world axis (UprightAxis), the other lanes +0 as there.
  const __m512 uprightLane = _mm512_castsi512_ps(
      _mm512_movm_epi32(_mm512_cmp_ps_mask(wide(write.uprightAxis), _mm512_setzero_ps(), _CMP_NEQ_UQ)));
  constexpr __mmask16 kPlusU = 0x0FF0;  // corners 1 and 2 lie along +u
  constexpr __mmask16 kPlusV = 0x00FF;  // corners 0 and 1 along +v
  constexpr __mmask16 kColorLanes = 0x8888;
  const __m512 two = _mm512_set1_ps(2.0f);
  // A window (left, right, top, bottom) as each vertex's uv: u0 v0 u1 v1 u2 v2 u3 v3 (WindowCorners).
  const __m512i cornerUvs = _mm512_setr_epi32(0, 2, 1, 2, 1, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0);
  auto windowOf = [cornerUvs](const float* w) __attribute__((always_inline)) {
    return _mm512_permutexvar_ps(cornerUvs, _mm512_castps128_ps512(_mm_loadu_ps(w)));
  };
  // Vertices 0 to 2 with the uvs of 0 and 1, then the uv of 2, vertex 3 and its uv (b's lanes from 16).
  const __m512i firstLanes = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 4, 5, 6, 7, 18, 19, 8, 9, 10, 11);
  const __m512i lastLanes = _mm512_setr_epi32(20, 21, 12, 13, 14, 15, 22, 23, 0, 0, 0, 0, 0, 0, 0, 0);
  const float* data = write.uvs->data;
  const std::uint32_t step = write.uvs->step;
  __m512 window = windowOf(data);
  std::uint8_t* out = write.out;
  for (std::uint32_t i = 0; i < write.count; ++i) {
    const cDrawnParticle& particle = write.particles[i];
    const __m512 p = _mm512_broadcast_f32x4(_mm_loadu_ps(&particle.position.x));  // x, y, z and the width
    const __m512 a = _mm512_mul_ps(rowA, _mm512_set1_ps(particle.width));
    const __m512 b = upright ? _mm512_and_ps(_mm512_set1_ps(particle.height), uprightLane)
                             : _mm512_mul_ps(rowB, _mm512_set1_ps(particle.height));
    __m512 at;
    if constexpr (kAnchorU == 0)
      at = _mm512_mask_add_ps(p, kPlusU, p, _mm512_mul_ps(a, two));
    else if constexpr (kAnchorU == 2)
      at = _mm512_mask_sub_ps(p, __mmask16(~kPlusU), p, _mm512_mul_ps(a, two));
    else
      at = _mm512_mask_add_ps(_mm512_sub_ps(p, a), kPlusU, p, a);
    if constexpr (kAnchorV == 0)
      at = _mm512_mask_sub_ps(at, __mmask16(~kPlusV), at, _mm512_mul_ps(b, two));
    else if constexpr (kAnchorV == 2)
      at = _mm512_mask_add_ps(at, kPlusV, at, _mm512_mul_ps(b, two));
    else
      at = _mm512_mask_add_ps(_mm512_sub_ps(at, b), kPlusV, at, b);
    // VertexBytes: the colour word's bytes (blue, green, red, alpha) as red, green, blue, alpha.
    const std::uint32_t rgba = std::rotr(__builtin_bswap32(particle.color), 8);
    const __m512 heads =
        _mm512_mask_mov_ps(at, kColorLanes, _mm512_castsi512_ps(_mm512_set1_epi32(std::int32_t(rgba))));
    if (step != 0) window = windowOf(data + std::size_t(i) * step);
    _mm512_storeu_ps(out, _mm512_permutex2var_ps(heads, firstLanes, window));
    _mm256_storeu_ps(reinterpret_cast<float*>(out + 64),
                     _mm512_castps512_ps256(_mm512_permutex2var_ps(heads, lastLanes, window)));
    out += 4 * sizeof(VertexPositionColorUv);
  }
}
#pragma GCC diagnostic pop
#endif

// Calls walk.template operator()<kAnchorU, kAnchorV>() for the anchors; any anchor past 2 centres, as
// SpanCorners does. Lines take no v anchor.
template <std::uint32_t kVertices, class Walk>
void ByAnchors(std::uint8_t anchorU, std::uint8_t anchorV, Walk&& walk) {
  auto byV = [&]<std::uint8_t kU>() {
    if constexpr (kVertices == 2) {
      walk.template operator()<kU, 1>();
    } else {
      switch (anchorV) {
        case 0: walk.template operator()<kU, 0>(); break;
        case 2: walk.template operator()<kU, 2>(); break;
        default: walk.template operator()<kU, 1>(); break;
      }
    }
  };
  switch (anchorU) {
    case 0: byV.template operator()<0>(); break;
    case 2: byV.template operator()<2>(); break;
    default: byV.template operator()<1>(); break;
  }
}

}  // namespace

// The picked fields on vector lanes: a vertex's position and colour go out as one 16-byte store, its uv
// as one 8-byte store.
template <ParticleUvs kUvs, std::uint32_t kVertices>
void cParticleWriter::writePicked(const cDrawnParticle* particles, std::uint32_t count, std::uint8_t* out,
                                  const cDrawnUvs& uvs) const {
  static_assert(offsetof(cDrawnParticle, width) == offsetof(cDrawnParticle, position) + 12);
  const __m128 rowA = Lanes(cameraRowA_), rowB = Lanes(cameraRowB_);
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  // Upright particles: v along one world axis (UprightAxis), the other lanes +0 as there.
  const bool upright = hasAxes_ && orientation_ == 2;
  const Vec3 uprightAxis = UprightAxis(pair_, 1.0f);
  const __m128 uprightLane =
      _mm_cmpneq_ps(Lanes(uprightAxis), _mm_setzero_ps());  // all ones on the axis's lane
  const std::uint8_t anchorU = anchorU_, anchorV = anchorV_;
  const std::uint32_t stride = stride_;
  // Without hue shift, trail tint and trail fade every vertex takes the particle's colour as it is.
  const bool plainColors = view_.hueShift == 0 && !rearTinted_ && !rearFaded_;
  if constexpr ((kUvs == ParticleUvs::kNone || kUvs == ParticleUvs::kSlot0) &&
                (kVertices == 2 || kVertices == 4)) {
    // The usual billboards, without a branch for each particle.
    if (hasAxes_ && plainColors && (kUvs == ParticleUvs::kNone || stride == sizeof(VertexPositionColorUv))) {
      const cSpannedWrite write{particles,   count,   out,         stride, cameraRowA_,
                                cameraRowB_, upright, uprightAxis, &uvs};
      ByAnchors<kVertices>(anchorU, anchorV, [&]<std::uint8_t kAnchorU, std::uint8_t kAnchorV>() {
#if !defined(__clang__)
        if constexpr (kUvs == ParticleUvs::kSlot0 && kVertices == 4) {
          if (vemra::platform::HasAvx512()) return WriteQuadsWide<kAnchorU, kAnchorV>(write);
        }
#endif
        vemra::platform::RunKernelForCpu<WriteSpanned<kUvs, kVertices, kAnchorU, kAnchorV>>(write);
      });
      return;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const cDrawnParticle& particle = particles[i];
    const __m128 p = _mm_loadu_ps(&particle.position.x);  // x, y, z and the width, masked below
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    if (hasAxes_) {
      a = _mm_mul_ps(rowA, _mm_set1_ps(particle.width));
      b = upright ? _mm_and_ps(_mm_set1_ps(particle.height), uprightLane)
                  : _mm_mul_ps(rowB, _mm_set1_ps(particle.height));
    }
    Lanes4 at[4];
    SpanCorners<kVertices>(Lanes4{p}, Lanes4{a}, Lanes4{b}, anchorU, anchorV, at);
    std::uint32_t front, rear;
    if (plainColors) {
      front = rear = VertexBytes(Color(particle.color));
    } else {
      colors(particle.color, front, rear);
    }
    const __m128 frontLane = _mm_castsi128_ps(_mm_slli_si128(_mm_cvtsi32_si128(std::int32_t(front)), 12));
    const __m128 rearLane = _mm_castsi128_ps(_mm_slli_si128(_mm_cvtsi32_si128(std::int32_t(rear)), 12));
    // Windows (left, right, top, bottom) as the corner pairs of vertices 0 and 1, then 2 and 3.
    const float* coordinates = uvs.data + std::size_t(i) * uvs.step;
    WindowCorners windows[3];
    constexpr int kWindows = kUvs == ParticleUvs::kNone ? 0 : kUvs == ParticleUvs::kSlot0 ? 1 : 3;
    for (int w = 0; w < kWindows; ++w) windows[w] = WindowCorners::Of(coordinates + 4 * w);
    for (std::uint32_t v = 0; v < kVertices; ++v, out += stride) {
      const bool isRear = (v == 0 || v == 3) && (kVertices == 2 || kVertices == 4);
      _mm_storeu_ps(reinterpret_cast<float*>(out),
                    _mm_or_ps(_mm_and_ps(at[v].v, xyz), isRear ? rearLane : frontLane));
      if constexpr (kUvs == ParticleUvs::kSlot0) {
        windows[0].put(out + 16, v);
      } else if constexpr (kUvs == ParticleUvs::kMaskSlots) {  // slots 0, 1, threshold, 2
        windows[0].put(out + 16, v);
        windows[1].put(out + 24, v);
        Put(out, 32, coordinates[12]);
        windows[2].put(out + 36, v);
      } else if constexpr (kUvs == ParticleUvs::kCells) {  // previous, current, next cell, fraction
        windows[1].put(out + 16, v);
        windows[0].put(out + 24, v);
        windows[2].put(out + 32, v);
        Put(out, 40, coordinates[12]);
      }
    }
  }
}
#else
template <ParticleUvs kUvs, std::uint32_t kVertices>
void cParticleWriter::writePicked(const cDrawnParticle* particles, std::uint32_t count, std::uint8_t* out,
                                  const cDrawnUvs& uvs) const {
  for (std::uint32_t i = 0; i < count; ++i) {
    const cDrawnParticle& particle = particles[i];
    Vec3 a, b;
    if (hasAxes_) {
      a = cameraRowA_ * particle.width;
      b = cameraRowB_ * particle.height;
      if (orientation_ == 2) b = UprightAxis(pair_, particle.height);
    }
    Corners c;
    span<kVertices>(particle.position, a, b, particle.color, c);
    const float* uv = uvs.data + std::size_t(i) * uvs.step;
    auto rect = [uv](int w) { return UvRect{uv[4 * w], uv[4 * w + 1], uv[4 * w + 2], uv[4 * w + 3]}; };
    for (std::uint32_t v = 0; v < kVertices; ++v, out += stride_) {
      PutHead(out, c.at[v], ColorOf<kVertices>(c, v));
      if constexpr (kUvs == ParticleUvs::kSlot0) {
        PutUv(out, 16, rect(0), v);
      } else if constexpr (kUvs == ParticleUvs::kMaskSlots) {
        PutUv(out, 16, rect(0), v);
        PutUv(out, 24, rect(1), v);
        Put(out, 32, uv[12]);
        PutUv(out, 36, rect(2), v);
      } else if constexpr (kUvs == ParticleUvs::kCells) {
        PutUv(out, 16, rect(1), v);
        PutUv(out, 24, rect(0), v);
        PutUv(out, 32, rect(2), v);
        Put(out, 40, uv[12]);
      }
    }
  }
}
#endif

namespace {

// One walk for each path and prim type, so neither is looked at again for each vertex: calls
// walk.template operator()<kUvs, kVertices>() for the writer's uv choice and the prim type's vertices.
template <class Walk>
void ByPathAndPrim(ParticleUvs uvs, std::uint8_t primType, Walk&& walk) {
  auto byPrim = [&]<ParticleUvs kUvs>() {
    switch (primType) {
      case kPtclPoint: walk.template operator()<kUvs, 1>(); break;
      case kPtclLine: walk.template operator()<kUvs, 2>(); break;
      case kPtclTriangle: walk.template operator()<kUvs, 3>(); break;
      case kPtclQuad: walk.template operator()<kUvs, 4>(); break;
      default: break;
    }
  };
  switch (uvs) {
    case ParticleUvs::kNone: byPrim.template operator()<ParticleUvs::kNone>(); break;
    case ParticleUvs::kSlot0: byPrim.template operator()<ParticleUvs::kSlot0>(); break;
    case ParticleUvs::kMaskSlots: byPrim.template operator()<ParticleUvs::kMaskSlots>(); break;
    case ParticleUvs::kCells: byPrim.template operator()<ParticleUvs::kCells>(); break;
  }
}

}  // namespace

template <class Source>
void cParticleWriter::writeAny(const Source* particles, std::uint32_t count, std::uint8_t* out) const {
  ByPathAndPrim(uvs_, primType_, [&]<ParticleUvs kUvs, std::uint32_t kVertices>() {
    writeAll<kUvs, kVertices>(particles, count, out);
  });
}

void cParticleWriter::write(const cEftParticlePrim* const* particles, std::uint32_t count,
                            std::uint8_t* out) const {
  if (count != 0) writeAny(particles, count, out);
}

void cParticleWriter::write(const cDrawnParticle* particles, std::uint32_t count, std::uint8_t* out,
                            bool spins, const cDrawnUvs& uvs) const {
  if (count == 0) return;
  // Spin turns the axes, which the picked fields leave out; without axes it changes nothing. Texture
  // coordinates taken for another path than this writer's come from the records too (every kind holds
  // slot 0's window).
  const bool uvsFit =
      CarriesUvs(uvs_) ? uvs.kind == uvs_ : uvs_ == ParticleUvs::kNone || uvs.kind != ParticleUvs::kNone;
  if (!fromPicked_ || (spins && hasAxes_) || !uvsFit) return writeAny(particles, count, out);
  ByPathAndPrim(uvs_, primType_, [&]<ParticleUvs kUvs, std::uint32_t kVertices>() {
    writePicked<kUvs, kVertices>(particles, count, out, uvs);
  });
}

void cParticleWriter::corners(const cEftParticlePrim& particle, Vec3 positions[4],
                              VertexColor colors[4]) const {
  Corners c;
  std::uint32_t count = 0;
  switch (primType_) {
    case kPtclPoint: place<1>(particle, c), count = 1; break;
    case kPtclLine: place<2>(particle, c), count = 2; break;
    case kPtclTriangle: place<3>(particle, c), count = 3; break;
    case kPtclQuad: place<4>(particle, c), count = 4; break;
    default: return;
  }
  for (std::uint32_t v = 0; v < count; ++v) {
    positions[v] = c.at[v];
    const bool rear = (v == 0 || v == 3) && (count == 2 || count == 4);
    std::memcpy(colors[v].rgba, rear ? &c.rear : &c.front, 4);
  }
}

void ParticleCorners(const cEftParticleParam& param, const cParticleView& view,
                     const cEftParticlePrim& particle, Vec3 positions[4], VertexColor colors[4]) {
  cParticleWriter(param, view, ParticleUvs::kNone, 0).corners(particle, positions, colors);
}

}  // namespace Ov
