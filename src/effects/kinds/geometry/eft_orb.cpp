#include "effects/kinds/geometry/eft_orb.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/geometry/colour_rows.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/geometry/task_lines.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/eft_base_update.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/graphics/graphics.h"
#include "platform/system/cpu_dispatch.h"

namespace Ov {
namespace {

constexpr float kMinDelta = 0.00001f;
constexpr float kPi = 3.14159265f;
constexpr float kDegToRadians = 0.017453292f;

void Put(std::uint8_t*& out, float value) {
  std::memcpy(out, &value, 4);
  out += 4;
}

constexpr int SlotsOf(tEftOrb::Form form) {
  return form == tEftOrb::Form::kUntextured ? 0 : form == tEftOrb::Form::kThreeTextures ? 3 : 1;
}

// Two triangles per grid cell, row by row.
std::vector<std::uint16_t> GridIndices(const OrbParam& orb) {
  const std::uint32_t width = orb.slices + 1u;
  std::vector<std::uint16_t> list;
  list.reserve(std::size_t(orb.stacks - 1) * orb.slices * 6);
  for (std::uint32_t r = 0; r + 1 < orb.stacks; ++r)
    for (std::uint32_t c = 0; c < orb.slices; ++c) {
      const std::uint32_t a = r * width + c;
      for (std::uint32_t i : {a, a + 1, a + width, a + 1, a + width + 1, a + width})
        list.push_back(std::uint16_t(i));
    }
  return list;
}

std::vector<Vec2> ColumnTurns(const OrbParam& orb) {
  std::vector<Vec2> turns;
  const float step = 2.0f * kPi / float(orb.slices);
  for (std::uint32_t c = 0; c <= orb.slices; ++c) {
    const float a = step * float(c);
    turns.push_back({std::sin(a), std::cos(a)});
  }
  return turns;
}

std::vector<GridRow> RowShapes(const OrbParam& orb) {
  std::vector<GridRow> rows;
  const float coverage = float(orb.coverage) * 0.01f;
  const std::uint32_t placement = orb.orbFlags & kOrbPlacement;
  const float shift = placement == 1 ? -1.0f : placement == 2 ? 1.0f : 0.0f;
  for (std::uint32_t r = 0; r < orb.stacks; ++r) {
    const float h = float(r) / float(orb.stacks - 1) * coverage;
    const float q = h * kPi;
    const float twist = orb.twist != 0 ? float(orb.twist) * kDegToRadians * float(r) : 0.0f;
    // Top to middle colour over the first half of the height, middle to bottom over the second.
    const float t = 2.0f * h;
    const bool lower = t >= 1.0f;
    const bool clear = ((orb.orbFlags & kOrbClearTop) && h < kMinDelta) ||
                       ((orb.orbFlags & kOrbClearBottom) && h > coverage - kMinDelta);
    rows.push_back({h, std::sin(q), std::sin(twist), std::cos(twist), std::sin(kPi / 2 - q) + shift,
                    lower ? t - 1.0f : t, lower ? 1u : 0u, clear ? 1u : 0u});
  }
  return rows;
}

}  // namespace

tEftOrb::tEftOrb(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner), orb(OrbParam::Of(block)) {
  updateRun = &RunUpdates<tEftOrb, &tEftOrb::step>;
  if (orb.slices == 0 || orb.stacks < 2) return;
  indexCount = std::uint32_t(orb.stacks - 1) * orb.slices * 6;
  columnTurns = ColumnTurns(orb);
  rowShapes = RowShapes(orb);
  const sEffect* effect = sEffect::Instance();
  // Every grid of these slices and stacks draws with the same indices: one buffer for all of them keeps
  // the draw's index binding in cache and unchanged from one ORB to the next.
  if (effect && effect->graphics())
    indices = effect->graphics()->sharedIndices.get(
        std::uint64_t(kEftOrb) << 32 | std::uint32_t(orb.slices) << 16 | orb.stacks,
        [&] { return GridIndices(orb); });
}

tEftOrb::~tEftOrb() { indices.reset(); }

std::uint32_t tEftOrb::vertexCount() const { return std::uint32_t(orb.stacks) * (orb.slices + 1u); }

void tEftOrb::init() {
  const float life = EftLife(fadeIn, keep, fadeOut);
  SetEasing(sizeSweep, life, cEasingBase::kOnce, orb.sizeCurve, ShapeFromByte(orb.sizeShape, orb.sizeCurve));
  sizeSweep.currentValue = sizeSweep.fromValue = 0.0f;
  sizeSweep.toValue = 1.0f;
  SetEasing(colorSweep, life, orb.colorLoop, orb.colorCurve, ShapeFromByte(orb.colorShape, orb.colorCurve));
  colorSweep.currentValue = colorSweep.fromValue = 0.0f;
  colorSweep.toValue = 1.0f;
  SetEasedTrack(lift, orb.lift, life);
}

// Called alone, not in the run: the update's lines are asked for at once, so that their misses overlap.
void tEftOrb::update() { prefetchUpdate(), step(); }

inline void tEftOrb::step() {
  if (!updateInline()) return;
  const float d = delta;
  sizeSweep.advance(d);
  colorSweep.advance(d);
  lift.advance(d);
  if (group) calcMatrixInline(localMatrix, group->attachment, matrixReady);
  updateFadeInline();
}

tEftOrb::DrawRecord tEftOrb::makeDrawRecord() const {
  DrawRecord r;
  const std::uint8_t hue = group ? group->header.hueShift : 0;
  const std::uint32_t* ends[3] = {orb.topColor, orb.middleColor, orb.bottomColor};
  for (int i = 0; i < 3; ++i)
    r.colors[i] = FadedColor(Color(ends[i][0]).lerp(Color(ends[i][1]), colorSweep.currentValue), hue, fade);
  const float scale = group ? group->header.scale : 1.0f;
  const float sweep = sizeSweep.currentValue;
  r.radius = (orb.radius[0] + (orb.radius[1] - orb.radius[0]) * sweep) * scale;
  r.verticalRadius =
      (orb.verticalRadius[0] + (orb.verticalRadius[1] - orb.verticalRadius[0]) * sweep) * scale;
  return r;
}

template <tEftOrb::Form kForm>
void tEftOrb::writeGridOf(const DrawRecord& record, std::uint8_t* out) const {
  constexpr int kSlotCount = SlotsOf(kForm);
  const GridDraw draw = {localMatrix.m,
                         record.radius,
                         record.verticalRadius,
                         lift.currentValue,
                         {record.colors[0], record.colors[1], record.colors[2]}};
  const std::uint32_t columns = orb.slices + 1u;
  const Vec2* turns = columnTurns.data();
#if defined(__SSE2__)
  static_assert(sizeof(orb.slices) == 1, "a byte of slices: at most the writers' 256 columns");
  if constexpr (kForm == Form::kUntextured) {
    const std::uint32_t rows = std::uint32_t(rowShapes.size());
    if (vemra::platform::HasAvx2())
      WriteColourGridAvx2(draw, rowShapes.data(), rows, turns, columns, out);
    else
      WriteColourGrid(draw, rowShapes.data(), rows, turns, columns, out);
    return;
  } else if constexpr (kForm != Form::kScreen) {
    // The loop below in lanes: each vertex's position and colour one vector store, then its coordinate
    // pairs, the columns' u worked out once a draw and each row's v once a row.
    float columnU[kSlotCount][256];
    for (int s = 0; s < kSlotCount; ++s)
      for (std::uint32_t c = 0; c < columns; ++c)
        columnU[s][c] = slots[s].u + param.slots[s].uScale * (float(c) / float(columns - 1));
    float vStart[kSlotCount], vScale[kSlotCount];
    for (int s = 0; s < kSlotCount; ++s) vStart[s] = slots[s].v, vScale[s] = param.slots[s].vScale;
    const __m128 x = _mm_loadu_ps(draw.frame[0]), y = _mm_loadu_ps(draw.frame[1]);
    const __m128 z = _mm_loadu_ps(draw.frame[2]), origin = _mm_loadu_ps(draw.frame[3]);
    const __m128 firstThree = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (const GridRow& row : rowShapes) {
      const float ring = draw.radius * row.sinPolar;
      const __m128 cosine = _mm_set1_ps(ring * row.cosTwist), sine = _mm_set1_ps(ring * row.sinTwist);
      const __m128 height = _mm_set1_ps(draw.verticalRadius * row.heightFactor + draw.lift);
      const __m128 along = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(x, cosine), _mm_mul_ps(y, sine)), firstThree);
      const __m128 across = _mm_and_ps(_mm_add_ps(_mm_mul_ps(x, sine), _mm_mul_ps(y, cosine)), firstThree);
      const __m128 middle = _mm_and_ps(_mm_add_ps(_mm_mul_ps(z, height), origin), firstThree);
      const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, std::int32_t(GridRowRgba(draw, row))));
      float v[kSlotCount];
      for (int s = 0; s < kSlotCount; ++s) v[s] = vStart[s] + vScale[s] * row.h;
      for (std::uint32_t c = 0; c < columns; ++c) {
        const TurnLanes turn = SpreadTurn(turns[c]);
        const __m128 p =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(along, turn.sine), _mm_mul_ps(across, turn.cosine)), middle);
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_or_ps(p, colour));
        out += 16;
        for (int s = 0; s < kSlotCount; ++s) {
          std::memcpy(out, &columnU[s][c], 4);
          std::memcpy(out + 4, &v[s], 4);
          out += 8;
        }
      }
    }
    return;
  }
#endif
  const Vec3 x(localMatrix.m[0][0], localMatrix.m[0][1], localMatrix.m[0][2]);
  const Vec3 y(localMatrix.m[1][0], localMatrix.m[1][1], localMatrix.m[1][2]);
  const Vec3 z(localMatrix.m[2][0], localMatrix.m[2][1], localMatrix.m[2][2]);
  const Vec3 origin = localMatrix.translation();
  const Vec2 centre = kForm == Form::kScreen ? screenPosition(origin) : Vec2{};
  for (const GridRow& row : rowShapes) {
    const std::uint32_t rgba = GridRowRgba(draw, row);
    // The row's circle in world space, as WriteColourGrid lays it out.
    const float ring = draw.radius * row.sinPolar;
    const Vec3 along = x * (ring * row.cosTwist) - y * (ring * row.sinTwist);
    const Vec3 across = x * (ring * row.sinTwist) + y * (ring * row.cosTwist);
    const Vec3 middle = z * (draw.verticalRadius * row.heightFactor + draw.lift) + origin;
    for (std::uint32_t c = 0; c < columns; ++c) {
      const Vec2 column = turns[c];
      const float head[3] = {along.x * column.x + across.x * column.y + middle.x,
                             along.y * column.x + across.y * column.y + middle.y,
                             along.z * column.x + across.z * column.y + middle.z};
      std::memcpy(out, head, sizeof head);
      std::memcpy(out + sizeof head, &rgba, 4);
      out += sizeof head + 4;
      if constexpr (kForm == Form::kScreen) {
        const Vec2 at = screenPosition(Vec3(head[0], head[1], head[2]));
        Put(out, centre.x + (at.x - centre.x) * (2.0f - param.slots[0].factorA));
        Put(out, centre.y + (at.y - centre.y) * (2.0f - param.slots[0].factorB));
      } else if constexpr (kSlotCount > 0) {
        const float f = float(c) / float(columns - 1);
        for (int s = 0; s < kSlotCount; ++s) {
          Put(out, slots[s].u + param.slots[s].uScale * f);
          Put(out, slots[s].v + param.slots[s].vScale * row.h);
        }
      }
    }
  }
}

void tEftOrb::writeGrid(const DrawRecord& record, Form form, std::uint8_t* out) const {
  if (orb.slices == 0 || orb.stacks < 2) return;
  switch (form) {
    case Form::kUntextured: return writeGridOf<Form::kUntextured>(record, out);
    case Form::kOneTexture: return writeGridOf<Form::kOneTexture>(record, out);
    case Form::kScreen: return writeGridOf<Form::kScreen>(record, out);
    case Form::kThreeTextures: return writeGridOf<Form::kThreeTextures>(record, out);
  }
}

void tEftOrb::render() {
  PrefetchForDrawButTextures(*this);
  vemra::platform::PrefetchLines(columnTurns.data(), columnTurns.data() + columnTurns.size());
  vemra::platform::PrefetchLines(rowShapes.data(), rowShapes.data() + rowShapes.size());
  const cTaskDrawTiming timing(*this);
  sGraphics* graphics = sGraphics::Instance();
  if (!graphics) return;
  const std::uint32_t base = param.slots[0].textureId;
  Form form = Form::kThreeTextures;
  if (param.slots[1].textureId == 0 && param.slots[2].textureId == 0)
    form = base == 0 ? Form::kUntextured : (base == 1 || base == 2) ? Form::kScreen : Form::kOneTexture;
  if (form != Form::kUntextured) PrefetchTextureLines(*this);
  const EftTexturing writes = form == Form::kUntextured      ? EftTexturing::kNone
                              : form == Form::kThreeTextures ? EftTexturing::kMaskAndFlow
                                                             : EftTexturing::kBase;
  const std::uint8_t variant = setMaterial(writes);
  // Mask and flow ids whose textures did not resolve draw a single-texture variant: its vertices too.
  if (form == Form::kThreeTextures && variant < 9) form = Form::kOneTexture;
  if (indexCount == 0 || !indices || !indices->buffer) return;
  const DrawRecord record = makeDrawRecord();
  {
    cGraphicsResources& resources = graphics->resources();
    const bool engineSet = form == Form::kThreeTextures;
    cScopedMapTempVBIL map(resources, vertexCount(),
                           engineSet ? graphics->layoutSets[2].get() : resources.standardLayouts.get(),
                           engineSet                   ? 0
                           : form == Form::kUntextured ? kFormatPositionColor
                                                       : kFormatPositionColorUv);
    if (!map.data()) return;
    writeGrid(record, form, map.data());
  }
  graphics->bindIndices(indices.get());
  graphics->draw(indexCount, 2);
}

}  // namespace Ov
