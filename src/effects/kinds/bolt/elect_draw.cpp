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
#include "effects/kinds/trail/trail_drawing.h"
#include "effects/runtime/gpu/buffers.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

template <class Vertex>
void cEftElectPrim::writeRibbon(Vertex* out, const Vec3& viewDir) const {
  constexpr float kTinySq = 0.00001f * 0.00001f;
  const cEftGroup* group = emitter->group;
  const std::uint8_t hueShift = group ? group->header.hueShift : 0;
  const cEftTexSlotParam& slot = emitter->param.slots[0];
  const cColorRamp ramp(WithAlpha(colors.first, float(colors.first.a()) * fade),
                        WithAlpha(colors.second, float(colors.second.a()) * fade));
  // Joint j in the world: a root's joints shifted by its start offset, a branch's through its parent.
  // One array a coordinate, so the loops over the joints below run four lanes wide; the transform is
  // Vec3::transform's sums in its order, written out where the loop can have it.
  const Matrix world = parent ? frame * parent->frame : frame;
  const Vec3 shift = parent ? Vec3() : startOffset;
  const auto& m = world.m;
  float x[kJoints], y[kJoints], z[kJoints];
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    const float px = joints[j].x + shift.x, py = joints[j].y + shift.y, pz = joints[j].z + shift.z;
    x[j] = px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0];
    y[j] = px * m[0][1] + py * m[1][1] + pz * m[2][1] + m[3][1];
    z[j] = px * m[0][2] + py * m[1][2] + pz * m[2][2] + m[3][2];
  }
  // Joint j's segment runs towards joint j - 1; joint 0 shares joint 1's.
  float ax[kJoints], ay[kJoints], az[kJoints];
  for (std::uint32_t j = 1; j < kJoints; ++j)
    ax[j] = x[j - 1] - x[j], ay[j] = y[j - 1] - y[j], az[j] = z[j - 1] - z[j];
  ax[0] = ax[1], ay[0] = ay[1], az[0] = az[1];
  const float vx = viewDir.x, vy = viewDir.y, vz = viewDir.z;
  const float w0 = width.first, wSpan = width.second - width.first;
  float sx[kJoints], sy[kJoints], sz[kJoints], length[kJoints], w[kJoints];
  bool turns[kJoints];
  std::uint32_t color[kJoints];
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    const float alongSq = ax[j] * ax[j] + ay[j] * ay[j] + az[j] * az[j];
    const float cx = ay[j] * vz - az[j] * vy, cy = az[j] * vx - ax[j] * vz, cz = ax[j] * vy - ay[j] * vx;
    const float acrossSq = cx * cx + cy * cy + cz * cz;
    const float inverse = 1.0f / std::sqrt(acrossSq);
    sx[j] = cx * inverse, sy[j] = cy * inverse, sz[j] = cz * inverse;
    turns[j] = alongSq > kTinySq && acrossSq > kTinySq;
    length[j] = std::sqrt(alongSq);
    // j / 16 is below 1 for every joint.
    w[j] = w0 + wSpan * (float(j) / 16.0f);
    color[j] = hueShift != 0 ? ramp.at(float(j) * 0.0625f).argb : ramp.vertexWordAt(float(j) * 0.0625f);
  }
  // A joint whose side is not defined keeps the side of the joint before it (none before joint 0).
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    if (turns[j]) continue;
    sx[j] = j > 0 ? sx[j - 1] : 0.0f, sy[j] = j > 0 ? sy[j - 1] : 0.0f, sz[j] = j > 0 ? sz[j - 1] : 0.0f;
  }
  if (hueShift != 0) {
    for (std::uint32_t j = 0; j < kJoints; ++j)
      color[j] = std::bit_cast<std::uint32_t>(VertexColor(ShiftHue(Color(color[j]), hueShift)));
  }
  // A root's joint 0 is transparent: alpha is the last byte of a vertex's colour.
  if (!parent) color[0] &= 0x00FFFFFFu;
  // The two edges of every joint, one array a coordinate.
  alignas(16) float ex[2][kJoints], ey[2][kJoints], ez[2][kJoints];
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    const float ox = sx[j] * w[j], oy = sy[j] * w[j], oz = sz[j] * w[j];
    ex[0][j] = x[j] + ox, ey[0][j] = y[j] + oy, ez[0][j] = z[j] + oz;
    ex[1][j] = x[j] - ox, ey[1][j] = y[j] - oy, ez[1][j] = z[j] - oz;
  }
  // u along the bolt: each joint's adds to the one before.
  float us[kJoints];
  float u = slots[0].u;
  const float uStep = slot.uScale * 0.01f;
  us[0] = u;
  for (std::uint32_t j = 1; j < kJoints; ++j) us[j] = u += length[j] * uStep;
  const float vA = slot.vScale + slots[0].v, vB = slots[0].v;
  // Four joints at a time: the coordinate rows turned into each vertex's position and colour word (the
  // words are only moved, never taken as floats).
  static_assert(kJoints % 4 == 0);
  for (std::uint32_t j = 0; j < kJoints; j += 4) {
    const __m128 words = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(color + j)));
    __m128 edge[2][4];
    for (int e = 0; e < 2; ++e) {
      edge[e][0] = _mm_load_ps(ex[e] + j), edge[e][1] = _mm_load_ps(ey[e] + j);
      edge[e][2] = _mm_load_ps(ez[e] + j), edge[e][3] = words;
      _MM_TRANSPOSE4_PS(edge[e][0], edge[e][1], edge[e][2], edge[e][3]);
    }
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
      Vertex& a = out[2 * (j + lane)];
      Vertex& b = out[2 * (j + lane) + 1];
      _mm_storeu_ps(reinterpret_cast<float*>(&a), edge[0][lane]);
      _mm_storeu_ps(reinterpret_cast<float*>(&b), edge[1][lane]);
      if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
        a.u = b.u = us[j + lane];
        a.v = vA;
        b.v = vB;
      }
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
