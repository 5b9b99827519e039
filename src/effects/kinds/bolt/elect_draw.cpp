// ELECT's drawing: the ribbons of the live bolts into the temporary vertex buffer, drawn with the
// shared index buffer in one call.

#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/bolt/color_ramp.h"
#include "effects/kinds/bolt/ribbon_lanes.h"
#include "effects/kinds/bolt/eft_elect.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/point_lanes.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/gpu/buffers.h"
#include "platform/system/cpu_dispatch.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

// The lane helpers below are always inlined (ribbon_lanes.h), so the ABI note on 32-byte vectors does
// not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// What a bolt's ribbon is written from, as plain numbers: the kernel that reads it is built twice (AVX2
// and baseline), and nothing vector-typed crosses between the two.
struct BoltRibbon {
  static constexpr std::uint32_t kJoints = cEftElectPrim::kJoints;
  const Vec3* joints;
  Matrix world;  // joint to world
  Vec3 shift;    // added to each joint first
  Vec3 viewDir;
  float width0, widthSpan;
  const cColorRamp* ramp;
  std::uint8_t hueShift;
  bool root;  // a root's joint 0 is transparent
  float u0, uStep, vPlus, vMinus;
};

template <class Vertex>
[[gnu::always_inline]] inline void WriteBoltRibbon(const BoltRibbon& r, Vertex* out) {
  using namespace ribbon_lanes;
  constexpr bool kTextured = std::is_same_v<Vertex, VertexPositionColorUv>;
  constexpr std::uint32_t kJoints = BoltRibbon::kJoints;
  constexpr float kTinySq = 0.00001f * 0.00001f;
  static_assert(kJoints % kLanes == 0);
  // Joint j in the world, eight joints a register, one register a coordinate; the transform is
  // Vec3::transform's sums in its order.
  const auto& m = r.world.m;
  const Floats shiftX = Splat(r.shift.x), shiftY = Splat(r.shift.y), shiftZ = Splat(r.shift.z);
  Floats row[3][4];
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < 4; ++i) row[axis][i] = Splat(m[i][axis]);
  }
  const Floats vx = Splat(r.viewDir.x), vy = Splat(r.viewDir.y), vz = Splat(r.viewDir.z);
  const Floats tinySq = Splat(kTinySq), one = Splat(1.0f);
  const Floats w0 = Splat(r.width0), wSpan = Splat(r.widthSpan);
  Floats from[4], delta[4];
  for (int i = 0; i < 4; ++i) from[i] = Splat(r.ramp->start(i)), delta[i] = Splat(r.ramp->span(i));
  alignas(32) float x[kJoints], y[kJoints], z[kJoints], sx[kJoints], sy[kJoints], sz[kJoints];
  alignas(32) float length[kJoints], w[kJoints];
  alignas(32) std::uint32_t color[kJoints];
  unsigned turns = 0;
  PointLanes before = {};
  for (std::uint32_t j = 0; j < kJoints; j += kLanes) {
    const cPointLanes low = LoadFourPoints(r.joints + j), high = LoadFourPoints(r.joints + j + 4);
    const Floats jx = Join(low.x, high.x) + shiftX, jy = Join(low.y, high.y) + shiftY;
    const Floats jz = Join(low.z, high.z) + shiftZ;
    PointLanes c;
    Floats* into[3] = {&c.x, &c.y, &c.z};
    for (int axis = 0; axis < 3; ++axis)
      *into[axis] = jx * row[axis][0] + jy * row[axis][1] + jz * row[axis][2] + row[axis][3];
    std::memcpy(x + j, &c.x, sizeof c.x), std::memcpy(y + j, &c.y, sizeof c.y);
    std::memcpy(z + j, &c.z, sizeof c.z);
    // Joint j's segment runs towards joint j - 1; joint 0 shares joint 1's.
    Floats ax = Before(before.x, c.x) - c.x, ay = Before(before.y, c.y) - c.y;
    Floats az = Before(before.z, c.z) - c.z;
    if (j == 0) {
      ax = __builtin_shufflevector(ax, ax, 1, 1, 2, 3, 4, 5, 6, 7);
      ay = __builtin_shufflevector(ay, ay, 1, 1, 2, 3, 4, 5, 6, 7);
      az = __builtin_shufflevector(az, az, 1, 1, 2, 3, 4, 5, 6, 7);
    }
    before = c;
    const Floats alongSq = LengthSq(ax, ay, az);
    const Floats cx = ay * vz - az * vy, cy = az * vx - ax * vz, cz = ax * vy - ay * vx;
    const Floats acrossSq = LengthSq(cx, cy, cz);
    const Floats inverse = one / Root(acrossSq);
    const Floats side[3] = {cx * inverse, cy * inverse, cz * inverse};
    std::memcpy(sx + j, &side[0], sizeof side[0]), std::memcpy(sy + j, &side[1], sizeof side[1]);
    std::memcpy(sz + j, &side[2], sizeof side[2]);
    const Floats turned = FromBits((alongSq > tinySq) & (acrossSq > tinySq));
    turns |= unsigned(_mm_movemask_ps(Half(turned, 0)) | _mm_movemask_ps(Half(turned, 1)) << 4) << j;
    const Floats lengths = Root(alongSq);
    std::memcpy(length + j, &lengths, sizeof lengths);
    // j / 16 is below 1 for every joint.
    const Ints at = Ints{0, 1, 2, 3, 4, 5, 6, 7} + std::int32_t(j);
    const Floats t = __builtin_convertvector(at, Floats) * Splat(0.0625f);
    const Floats widths = w0 + wSpan * t, words = VertexWords(from, delta, t);
    std::memcpy(w + j, &widths, sizeof widths), std::memcpy(color + j, &words, sizeof words);
  }
  // A joint whose side is not defined keeps the side of the joint before it (none before joint 0).
  if (turns != (1u << kJoints) - 1u) {
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      if (turns & (1u << j)) continue;
      sx[j] = j > 0 ? sx[j - 1] : 0.0f, sy[j] = j > 0 ? sy[j - 1] : 0.0f, sz[j] = j > 0 ? sz[j - 1] : 0.0f;
    }
  }
  if (r.hueShift != 0) {
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      const Color shifted = ShiftHue(r.ramp->at(float(j) * 0.0625f), r.hueShift);
      color[j] = std::bit_cast<std::uint32_t>(VertexColor(shifted));
    }
  }
  // A root's joint 0 is transparent: alpha is the last byte of a vertex's colour.
  if (r.root) color[0] &= 0x00FFFFFFu;
  // u along the bolt: each joint's adds to the one before.
  alignas(32) float us[kJoints];
  float u = r.u0;
  us[0] = u;
  for (std::uint32_t j = 1; j < kJoints; ++j) us[j] = u += length[j] * r.uStep;
  const Floats vPlus = Splat(r.vPlus), vMinus = Splat(r.vMinus);
  // Eight joints at a time: each joint's two edges turned into vertices with its colour word (the
  // words are only moved, never taken as floats).
  for (std::uint32_t j = 0; j < kJoints; j += kLanes) {
    const Floats wj = Load<Floats>(w + j);
    const PointLanes at = {Load<Floats>(x + j), Load<Floats>(y + j), Load<Floats>(z + j)};
    const PointLanes offset = {Load<Floats>(sx + j) * wj, Load<Floats>(sy + j) * wj,
                               Load<Floats>(sz + j) * wj};
    const Floats words = Load<Floats>(color + j), uj = Load<Floats>(us + j);
    for (int half = 0; half < 2; ++half) {
      const EdgeQuads edges = EdgesOfHalf<kTextured>(at, offset, words, uj, vPlus, vMinus, half);
      for (unsigned lane = 0; lane < 4; ++lane)
        StoreEdges<kTextured>(out + 2 * (j + 4 * half + lane), edges, lane);
    }
  }
}

}  // namespace

template <class Vertex>
void cEftElectPrim::writeRibbon(Vertex* out, const Vec3& viewDir) const {
  const cEftGroup* group = emitter->group;
  const cEftTexSlotParam& slot = emitter->param.slots[0];
  const cColorRamp ramp(WithAlpha(colors.first, float(colors.first.a()) * fade),
                        WithAlpha(colors.second, float(colors.second.a()) * fade));
  // A root's joints shifted by its start offset, a branch's through its parent.
  const BoltRibbon r = {joints.data(),
                        parent ? frame * parent->frame : frame,
                        parent ? Vec3() : startOffset,
                        viewDir,
                        width.first,
                        width.second - width.first,
                        &ramp,
                        group ? group->header.hueShift : std::uint8_t(0),
                        parent == nullptr,
                        slots[0].u,
                        slot.uScale * 0.01f,
                        slot.vScale + slots[0].v,
                        slots[0].v};
  vemra::platform::RunKernelForCpu<WriteBoltRibbon<Vertex>>(r, out);
}

std::uint32_t tEftElect::ribbonCount() const {
  std::uint32_t ribbons = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    if (!pool[i].inUse()) continue;
    ribbons += 1;
    for (const cEftElectPrim* branch : pool[i].branches) ribbons += branch->inUse() ? 1 : 0;
  }
  return ribbons;
}

template <class Vertex>
std::uint32_t tEftElect::writeRibbons(Vertex* out, const Vec3& viewDir) const {
  // A bolt is several cache lines, and its branches lie in another pool: ask for the bolt two places
  // ahead and for the branches of the next one while this one is written.
  const auto fetch = [](const cEftElectPrim& prim) {
    const char* bytes = reinterpret_cast<const char*>(&prim);
    for (std::size_t at = 0; at < sizeof(cEftElectPrim); at += 64) __builtin_prefetch(bytes + at);
  };
  std::uint32_t ribbons = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    if (i + 2u < poolCount) fetch(pool[i + 2]);
    if (i + 1u < poolCount && pool[i + 1].inUse()) {
      for (const cEftElectPrim* branch : pool[i + 1].branches) fetch(*branch);
    }
    const cEftElectPrim& bolt = pool[i];
    if (!bolt.inUse()) continue;
    bolt.writeRibbon(out + cEftElectPrim::kVerticesPerRibbon * ribbons++, viewDir);
    for (const cEftElectPrim* branch : bolt.branches) {
      if (branch->inUse()) branch->writeRibbon(out + cEftElectPrim::kVerticesPerRibbon * ribbons++, viewDir);
    }
  }
  return ribbons;
}

template std::uint32_t tEftElect::writeRibbons(VertexPositionColor*, const Vec3&) const;
template std::uint32_t tEftElect::writeRibbons(VertexPositionColorUv*, const Vec3&) const;

void tEftElect::render() {
  cGraphicsResources* resources = DrawResources();
  sGraphics* graphics = sGraphics::Instance();
  if (!resources || !graphics) return;
  const cTaskDrawTiming timing(*this);
  // The untextured programs read no texture coordinates: without a texture the ribbons go as format 4.
  const bool textured = textures[kBaseTexture] != nullptr;
  setMaterial(textured ? EftTexturing::kBase : EftTexturing::kNone);
  const std::uint32_t ribbons = ribbonCount();
  if (ribbons == 0) return;
  const std::uint32_t vertices = ribbons * cEftElectPrim::kVerticesPerRibbon;
  if (textured) {
    cScopedMapTempVB<kFormatPositionColorUv> map(*resources, vertices);
    if (!map.data()) return;
    writeRibbons(map.data<VertexPositionColorUv>(), CurrentViewDir());
  } else {
    cScopedMapTempVB<kFormatPositionColor> map(*resources, vertices);
    if (!map.data()) return;
    writeRibbons(map.data<VertexPositionColor>(), CurrentViewDir());
  }
  const sEffect* effect = sEffect::Instance();
  const Halvex::CImmutableBuffer* indices = effect ? effect->kindIndexBuffers[kEftElect].get() : nullptr;
  if (!indices || !indices->buffer) return;
  graphics->bindIndices(indices);
  graphics->draw(ribbons * cEftElectPrim::kTrianglesPerRibbon * 3, 2);
}

void tEftElect::BuildIndices(std::uint16_t (&out)[kIndexCount]) {
  std::uint32_t at = 0;
  for (std::uint32_t b = 0; b < kIndexRibbons; ++b) {
    for (std::uint32_t q = 0; q + 1 < cEftElectPrim::kJoints; ++q) {
      const auto k = std::uint16_t(cEftElectPrim::kVerticesPerRibbon * b + 2 * q);
      const std::uint16_t quad[6] = {k,
                                     std::uint16_t(k + 2),
                                     std::uint16_t(k + 1),
                                     std::uint16_t(k + 1),
                                     std::uint16_t(k + 2),
                                     std::uint16_t(k + 3)};
      for (const std::uint16_t index : quad) out[at++] = index;
    }
  }
}

void tEftElect::SharedBuffers(sEffect& effect, bool release) {
  if (release) {
    effect.kindIndexBuffers[kEftElect].reset();
    return;
  }
  std::uint16_t indices[kIndexCount];
  BuildIndices(indices);
  effect.kindIndexBuffers[kEftElect] =
      Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices, sizeof indices);
}

}  // namespace Ov
