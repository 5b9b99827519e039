// ELECT's drawing: the ribbons of the live bolts into the temporary vertex buffer, drawn with the
// shared index buffer in one call.

#include <cmath>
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
  // One array a coordinate, so the loop over the joints below runs four lanes wide.
  const Matrix world = parent ? frame * parent->frame : frame;
  const Vec3 shift = parent ? Vec3() : startOffset;
  float x[kJoints], y[kJoints], z[kJoints];
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    const Vec3 p = (joints[j] + shift).transform(world);
    x[j] = p.x, y[j] = p.y, z[j] = p.z;
  }
  // Joint j's segment runs towards joint j - 1; joint 0 shares joint 1's.
  float ax[kJoints], ay[kJoints], az[kJoints];
  for (std::uint32_t j = 1; j < kJoints; ++j)
    ax[j] = x[j - 1] - x[j], ay[j] = y[j - 1] - y[j], az[j] = z[j - 1] - z[j];
  ax[0] = ax[1], ay[0] = ay[1], az[0] = az[1];
  const float vx = viewDir.x, vy = viewDir.y, vz = viewDir.z;
  float sx[kJoints], sy[kJoints], sz[kJoints], length[kJoints];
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
    color[j] = ramp.at(float(j) * 0.0625f).argb;
  }
  // A joint whose side is not defined keeps the side of the joint before it.
  Vec3 side;
  float u = slots[0].u;
  const float uStep = slot.uScale * 0.01f;
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    const Vec3 p(x[j], y[j], z[j]);
    if (turns[j]) side = Vec3(sx[j], sy[j], sz[j]);
    const float w = width.first + (width.second - width.first) * std::min(float(j) / 16.0f, 1.0f);
    Color jointColor(color[j]);
    if (hueShift != 0) jointColor = ShiftHue(jointColor, hueShift);
    if (j == 0 && !parent) jointColor = Color(jointColor.argb & 0x00FFFFFFu);
    if (j > 0) u += length[j] * uStep;
    Vertex& a = out[2 * j];
    Vertex& b = out[2 * j + 1];
    a.position = p + side * w;
    b.position = p - side * w;
    a.color = b.color = VertexColor(jointColor);
    if constexpr (std::is_same_v<Vertex, VertexPositionColorUv>) {
      a.u = b.u = u;
      a.v = slot.vScale + slots[0].v;
      b.v = slots[0].v;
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
  std::uint32_t ribbons = 0;
  for (std::uint16_t i = 0; i < poolCount; ++i) {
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
