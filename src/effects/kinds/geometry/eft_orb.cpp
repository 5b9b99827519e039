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

std::vector<tEftOrb::RowShape> RowShapes(const OrbParam& orb) {
  std::vector<tEftOrb::RowShape> rows;
  const float coverage = float(orb.coverage) * 0.01f;
  for (std::uint32_t r = 0; r < orb.stacks; ++r) {
    const float h = float(r) / float(orb.stacks - 1) * coverage;
    const float q = h * kPi;
    const float twist = orb.twist != 0 ? float(orb.twist) * kDegToRadians * float(r) : 0.0f;
    rows.push_back({h, std::sin(q), std::sin(kPi / 2 - q), std::sin(twist), std::cos(twist)});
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

void tEftOrb::step() {
  updateInline();
  const float d = delta;
  if (d < kMinDelta || (frameFlags & kPaused) || phase == kWaiting) return;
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
  const float coverage = float(orb.coverage) * 0.01f;
  const std::uint32_t placement = orb.orbFlags & kOrbPlacement;
  const float k = placement == 1 ? -1.0f : placement == 2 ? 1.0f : 0.0f;
  const Vec3 x(localMatrix.m[0][0], localMatrix.m[0][1], localMatrix.m[0][2]);
  const Vec3 y(localMatrix.m[1][0], localMatrix.m[1][1], localMatrix.m[1][2]);
  const Vec3 z(localMatrix.m[2][0], localMatrix.m[2][1], localMatrix.m[2][2]);
  const Vec3 origin = localMatrix.translation();
  const Vec2 centre = kForm == Form::kScreen ? screenPosition(origin) : Vec2{};
  const std::uint32_t slices = orb.slices;
  const Vec2* turns = columnTurns.data();
#if defined(__SSE2__)
  static_assert(sizeof(orb.slices) == 1, "a byte of slices: at most 256 columns");
  const bool wide = kForm == Form::kUntextured && vemra::platform::HasAvx2();
  TurnLanes spread[256];
  if constexpr (kForm == Form::kUntextured)
    if (!wide)
      for (std::uint32_t c = 0; c <= slices; ++c) spread[c] = SpreadTurn(turns[c]);
  // The frame's axes and origin in lanes, for the rows' circles below; the fourth lanes are cleared
  // after the sums, whatever the matrix holds there.
  const __m128 xLanes = _mm_loadu_ps(localMatrix.m[0]), yLanes = _mm_loadu_ps(localMatrix.m[1]);
  const __m128 zLanes = _mm_loadu_ps(localMatrix.m[2]), originLanes = _mm_loadu_ps(localMatrix.m[3]);
  const __m128 firstThree = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
#endif
  for (const RowShape& row : rowShapes) {
    const float h = row.h;
    const float ring = record.radius * row.sinPolar;
    const float height = record.verticalRadius * (row.sinComplement + k) + lift.currentValue;
    const float t = 2.0f * h;
    Color color = t >= 1.0f ? record.colors[1].lerp(record.colors[2], t - 1.0f)
                            : record.colors[0].lerp(record.colors[1], t);
    if (((orb.orbFlags & kOrbClearTop) && h < kMinDelta) ||
        ((orb.orbFlags & kOrbClearBottom) && h > coverage - kMinDelta))
      color = WithAlpha(color, 0.0f);
    const VertexColor rowColor(color);
    std::uint32_t rgba;
    std::memcpy(&rgba, rowColor.rgba, 4);
    // The row's circle in world space: the column at angle a (its turn plus the row's twist t) lies at
    // middle + x R sin a + y R cos a, that is middle + along * sin(turn) + across * cos(turn) with the
    // row's axes turned by t.
#if defined(__SSE2__)
    if constexpr (kForm == Form::kUntextured) {
      // The sums below, lane by lane.
      const __m128 cosine = _mm_set1_ps(ring * row.cosTwist), sine = _mm_set1_ps(ring * row.sinTwist);
      const __m128 along =
          _mm_and_ps(_mm_sub_ps(_mm_mul_ps(xLanes, cosine), _mm_mul_ps(yLanes, sine)), firstThree);
      const __m128 across =
          _mm_and_ps(_mm_add_ps(_mm_mul_ps(xLanes, sine), _mm_mul_ps(yLanes, cosine)), firstThree);
      const __m128 middle =
          _mm_and_ps(_mm_add_ps(_mm_mul_ps(zLanes, _mm_set1_ps(height)), originLanes), firstThree);
      out =
          wide ? WriteColourRowAvx2<RowSums::kTurnsFirst>(out, along, across, middle, rgba, turns, slices + 1)
               : WriteColourRow<RowSums::kTurnsFirst>(out, along, across, middle, rgba, spread, slices + 1);
      continue;
    }
#endif
    const Vec3 along = x * (ring * row.cosTwist) - y * (ring * row.sinTwist);
    const Vec3 across = x * (ring * row.sinTwist) + y * (ring * row.cosTwist);
    const Vec3 middle = z * height + origin;
    for (std::uint32_t c = 0; c <= slices; ++c) {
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
        const float f = float(c) / float(slices);
        for (int s = 0; s < kSlotCount; ++s) {
          Put(out, slots[s].u + param.slots[s].uScale * f);
          Put(out, slots[s].v + param.slots[s].vScale * h);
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
