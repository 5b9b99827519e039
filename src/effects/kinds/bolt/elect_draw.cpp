// ELECT's drawing: the ribbons of the live bolts into the temporary vertex buffer, drawn with the
// shared index buffer in one call.

#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <type_traits>

#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/bolt/color_ramp.h"
#include "effects/kinds/bolt/eft_elect.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/point_lanes.h"
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/gpu/buffers.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

namespace {

// Lanes (a3, b0, b1, b2): each lane's joint before it, the first from the group before.
inline __m128 Before(__m128 a, __m128 b) {
  const __m128 t = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3));
  return _mm_shuffle_ps(t, b, _MM_SHUFFLE(2, 1, 2, 0));
}

}  // namespace

template <class Vertex>
void cEftElectPrim::writeRibbon(Vertex* out, const Vec3& viewDir) const {
  constexpr float kTinySq = 0.00001f * 0.00001f;
  constexpr std::uint32_t kGroups = kJoints / 4;
  static_assert(kJoints % 4 == 0);
  const cEftGroup* group = emitter->group;
  const std::uint8_t hueShift = group ? group->header.hueShift : 0;
  const cEftTexSlotParam& slot = emitter->param.slots[0];
  const cColorRamp ramp(WithAlpha(colors.first, float(colors.first.a()) * fade),
                        WithAlpha(colors.second, float(colors.second.a()) * fade));
  // Joint j in the world: a root's joints shifted by its start offset, a branch's through its parent.
  // Four joints a register, one register a coordinate; the transform is Vec3::transform's sums in its
  // order.
  const Matrix world = parent ? frame * parent->frame : frame;
  const Vec3 shift = parent ? Vec3() : startOffset;
  const auto& m = world.m;
  const __m128 shiftX = _mm_set1_ps(shift.x), shiftY = _mm_set1_ps(shift.y), shiftZ = _mm_set1_ps(shift.z);
  __m128 row[3][4];
  for (int axis = 0; axis < 3; ++axis) {
    for (int r = 0; r < 4; ++r) row[axis][r] = _mm_set1_ps(m[r][axis]);
  }
  const __m128 vx = _mm_set1_ps(viewDir.x), vy = _mm_set1_ps(viewDir.y), vz = _mm_set1_ps(viewDir.z);
  const __m128 tinySq = _mm_set1_ps(kTinySq), one = _mm_set1_ps(1.0f);
  const __m128 w0 = _mm_set1_ps(width.first), wSpan = _mm_set1_ps(width.second - width.first);
  __m128 from[4], delta[4];
  ramp.lanes(from, delta);
  alignas(16) float x[kJoints], y[kJoints], z[kJoints], sx[kJoints], sy[kJoints], sz[kJoints];
  alignas(16) float length[kJoints], w[kJoints];
  alignas(16) std::uint32_t color[kJoints];
  unsigned turns = 0;
  __m128 px = _mm_setzero_ps(), py = px, pz = px;
  for (std::uint32_t g = 0; g < kGroups; ++g) {
    const std::uint32_t j = 4 * g;
    const cPointLanes p = LoadFourPoints(&joints[j]);
    const __m128 jx = _mm_add_ps(p.x, shiftX), jy = _mm_add_ps(p.y, shiftY), jz = _mm_add_ps(p.z, shiftZ);
    __m128 c[3];
    for (int axis = 0; axis < 3; ++axis) {
      c[axis] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(jx, row[axis][0]), _mm_mul_ps(jy, row[axis][1])),
                                      _mm_mul_ps(jz, row[axis][2])),
                           row[axis][3]);
    }
    _mm_store_ps(x + j, c[0]), _mm_store_ps(y + j, c[1]), _mm_store_ps(z + j, c[2]);
    // Joint j's segment runs towards joint j - 1; joint 0 shares joint 1's.
    __m128 ax = _mm_sub_ps(Before(px, c[0]), c[0]), ay = _mm_sub_ps(Before(py, c[1]), c[1]);
    __m128 az = _mm_sub_ps(Before(pz, c[2]), c[2]);
    if (g == 0) {
      ax = _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(3, 2, 1, 1));
      ay = _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(3, 2, 1, 1));
      az = _mm_shuffle_ps(az, az, _MM_SHUFFLE(3, 2, 1, 1));
    }
    px = c[0], py = c[1], pz = c[2];
    const __m128 alongSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), _mm_mul_ps(az, az));
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, vz), _mm_mul_ps(az, vy));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, vx), _mm_mul_ps(ax, vz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, vy), _mm_mul_ps(ay, vx));
    const __m128 acrossSq =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
    const __m128 inverse = _mm_div_ps(one, _mm_sqrt_ps(acrossSq));
    _mm_store_ps(sx + j, _mm_mul_ps(cx, inverse));
    _mm_store_ps(sy + j, _mm_mul_ps(cy, inverse));
    _mm_store_ps(sz + j, _mm_mul_ps(cz, inverse));
    turns |=
        unsigned(_mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(alongSq, tinySq), _mm_cmpgt_ps(acrossSq, tinySq))))
        << j;
    _mm_store_ps(length + j, _mm_sqrt_ps(alongSq));
    // j / 16 is below 1 for every joint.
    const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(int(j), int(j + 1), int(j + 2), int(j + 3))),
                                _mm_set1_ps(0.0625f));
    _mm_store_ps(w + j, _mm_add_ps(w0, _mm_mul_ps(wSpan, t)));
    _mm_store_si128(reinterpret_cast<__m128i*>(color + j), cColorRamp::VertexWordsAt(from, delta, t));
  }
  // A joint whose side is not defined keeps the side of the joint before it (none before joint 0).
  if (turns != (1u << kJoints) - 1u) {
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      if (turns & (1u << j)) continue;
      sx[j] = j > 0 ? sx[j - 1] : 0.0f, sy[j] = j > 0 ? sy[j - 1] : 0.0f, sz[j] = j > 0 ? sz[j - 1] : 0.0f;
    }
  }
  if (hueShift != 0) {
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      const Color shifted = ShiftHue(ramp.at(float(j) * 0.0625f), hueShift);
      color[j] = std::bit_cast<std::uint32_t>(VertexColor(shifted));
    }
  }
  // A root's joint 0 is transparent: alpha is the last byte of a vertex's colour.
  if (!parent) color[0] &= 0x00FFFFFFu;
  // u along the bolt: each joint's adds to the one before.
  alignas(16) float us[kJoints];
  float u = slots[0].u;
  const float uStep = slot.uScale * 0.01f;
  us[0] = u;
  for (std::uint32_t j = 1; j < kJoints; ++j) us[j] = u += length[j] * uStep;
  const __m128 va = _mm_set1_ps(slot.vScale + slots[0].v), vb = _mm_set1_ps(slots[0].v);
  // Four joints at a time: each joint's two edges turned into vertices with its colour word (the
  // words are only moved, never taken as floats).
  for (std::uint32_t j = 0; j < kJoints; j += 4) {
    const __m128 jx = _mm_load_ps(x + j), jy = _mm_load_ps(y + j), jz = _mm_load_ps(z + j);
    const __m128 wj = _mm_load_ps(w + j);
    const __m128 ox = _mm_mul_ps(_mm_load_ps(sx + j), wj), oy = _mm_mul_ps(_mm_load_ps(sy + j), wj);
    const __m128 oz = _mm_mul_ps(_mm_load_ps(sz + j), wj);
    const __m128 words = _mm_load_ps(reinterpret_cast<const float*>(color + j));
    __m128 a[4], b[4];
    VertexHeads(_mm_add_ps(jx, ox), _mm_add_ps(jy, oy), _mm_add_ps(jz, oz), words, a);
    VertexHeads(_mm_sub_ps(jx, ox), _mm_sub_ps(jy, oy), _mm_sub_ps(jz, oz), words, b);
    if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
      const __m128 uj = _mm_load_ps(us + j);
      const __m128 uva[2] = {_mm_unpacklo_ps(uj, va), _mm_unpackhi_ps(uj, va)};
      const __m128 uvb[2] = {_mm_unpacklo_ps(uj, vb), _mm_unpackhi_ps(uj, vb)};
      for (std::uint32_t lane = 0; lane < 4; ++lane)
        StoreVertexPairWithUv(reinterpret_cast<float*>(out + 2 * (j + lane)), a[lane], b[lane], uva, uvb,
                              lane);
    } else {
      for (std::uint32_t lane = 0; lane < 4; ++lane)
        StoreVertexPair(reinterpret_cast<float*>(out + 2 * (j + lane)), a[lane], b[lane]);
    }
  }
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
