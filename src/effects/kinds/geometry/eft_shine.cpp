#include "effects/kinds/geometry/eft_shine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/geometry/colour_rows.h"
#include "effects/kinds/geometry/faded_color.h"
#include "effects/kinds/geometry/task_lines.h"
#include "effects/kinds/play/draw_timing.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/eft_base_update.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/graphics/graphics.h"
#include "platform/system/cpu_dispatch.h"

namespace Ov {
namespace {

constexpr float kMinDelta = 0.00001f;
constexpr float kTwoPi = 6.28318531f;

void Assign(VertexPositionColor& v, const Vec3& p, Color c, Vec2) {
  v.position = p;
  v.color = VertexColor(c);
}
void Assign(VertexPositionColorUv& v, const Vec3& p, Color c, Vec2 uv) {
  v.position = p;
  v.color = VertexColor(c);
  v.u = uv.x;
  v.v = uv.y;
}

}  // namespace

tEftShine::tEftShine(const cEftParam& block, cEftGroup* owner)
    : tEftBase(block, owner), shine(ShineParam::Of(block)), indexCount(std::uint16_t(shine.rays * 2)) {
  centerColor.currentValue = rimColor.currentValue = Color(0xFFFFFFFFu);
  // The last rim point repeats the first; one ray has only the one.
  const std::uint32_t rays = std::min<std::uint32_t>(shine.rays, ShineParam::kMaxRays);
  for (std::uint32_t i = 1; i <= rays; ++i) {
    const float a = rays > 1 ? float(i - 1) * kTwoPi / float(rays - 1) : 0.0f;
    rimTurns[i - 1] = {std::sin(a), std::cos(a)};
  }
  updateRun = &RunUpdates<tEftShine, &tEftShine::step>;
}

void tEftShine::init() {
  const float life = EftLife(fadeIn, keep, fadeOut);
  SetEasedTrack(widthScale, shine.widthScale, life);
  SetEasedTrack(heightScale, shine.heightScale, life);
  const float colorShape = ShapeFromByte(shine.colorShape, shine.colorCurve);
  centerColor.setTrack(life, cEasingBase::kOnce, shine.colorCurve, colorShape, Color(shine.centerColor[0]),
                       Color(shine.centerColor[1]));
  rimColor.setTrack(life, cEasingBase::kOnce, shine.colorCurve, colorShape, Color(shine.rimColor[0]),
                    Color(shine.rimColor[1]));
  const float low = float(100 - shine.flickerDepth) * 0.01f;
  if (shine.flickerMode == ShineParam::kPingPong || shine.flickerMode == ShineParam::kSaw) {
    const std::uint8_t loop =
        shine.flickerMode == ShineParam::kPingPong ? cEasingBase::kBackAndForth : cEasingBase::kRepeat;
    flicker.setTrack(float(shine.flickerPeriod), loop, cEasingBase::kLinear, 1.0f, low, 1.0f);
  }
  // Tracks that never move (from and to equal) leave the update alone.
  liveTracks = LiveTrackBit(widthScale, kWidthLive) | LiveTrackBit(heightScale, kHeightLive) |
               LiveTrackBit(centerColor, kCenterColorLive) | LiveTrackBit(rimColor, kRimColorLive);
}

// Called alone, not in the run: the update's lines are asked for at once, so that their misses overlap.
void tEftShine::update() { prefetchUpdate(), step(); }

inline void tEftShine::step() {
  if (!updateInline()) return;
  const float d = delta;
  // An inactive track's step does nothing: only the live ones are stepped, and a once-track that ends
  // here drops out.
  if (const std::uint16_t live = liveTracks; live != 0) {
    cLiveTrackStep advance{live, d};
    advance(widthScale, kWidthLive);
    advance(heightScale, kHeightLive);
    advance(centerColor, kCenterColorLive);
    advance(rimColor, kRimColorLive);
    if (advance.ended) liveTracks = advance.stillLive();
  }
  if (group) calcMatrixInline(localMatrix, group->attachment, matrixReady);
  switch (shine.flickerMode) {
    case ShineParam::kNoFlicker: flickerFactor = 1.0f; break;
    case ShineParam::kRandom:
      flickerFactor = RandomFloat(float(100 - shine.flickerDepth) * 0.01f, 1.0f);
      break;
    default:
      flicker.advance(d);
      flickerFactor = flicker.currentValue;
      break;
  }
  updateFadeInline();
}

float tEftShine::drawLength() const {
  const float life = EftLife(fadeIn, keep, fadeOut);
  float length = shine.lengthFrom;
  if (keep >= 0 && life > 0.0f) length += (shine.lengthTo - shine.lengthFrom) * time / life;
  return length * (group ? group->header.scale : 1.0f) * flickerFactor;
}

tEftShine::RimAxes tEftShine::rimAxes(float length) const {
  // The plane's (sine, cosine) axes: planes 0 and 1 (x, y), 2 (x, z), 3 (y, x), 4 (y, z), 5 (z, x),
  // 6 (z, y); above 6 as plane 1.
  static constexpr std::uint8_t kAxes[ShineParam::kPlanes][2] = {{0, 1}, {0, 1}, {0, 2}, {1, 0},
                                                                 {1, 2}, {2, 0}, {2, 1}};
  const std::uint8_t plane = shine.plane < ShineParam::kPlanes ? shine.plane : 1;
  const Matrix* frame = &localMatrix;
  if (plane == 0) {
    const sCamera* cameras = sCamera::Instance();
    if (cameras && cameras->currentCamera) frame = &cameras->currentCamera->cameraWorld;
  }
  // A unit axis taken as a direction through the frame is the frame's row.
  auto row = [frame](int k) { return Vec3(frame->m[k][0], frame->m[k][1], frame->m[k][2]); };
  return {row(kAxes[plane][0]) * (length * widthScale.currentValue),
          row(kAxes[plane][1]) * (length * heightScale.currentValue)};
}

Vec3 tEftShine::rimPoint(const Vec3& centre, float length, std::uint32_t i) const {
  const RimAxes axes = rimAxes(length);
  const Vec2 turn = rimTurns[i - 1];
  return centre + axes.sine * turn.x + axes.cosine * turn.y;
}

template <class Vertex>
void tEftShine::writeFan(Vertex* out, Color centreColor, Color rim, bool screen) const {
  const Vec3 centre = localMatrix.translation();
  const float length = drawLength();
  const Vec2 c = screen ? screenPosition(centre) : Vec2{};
  const Vec2 f{param.slots[0].factorA, param.slots[0].factorB};
  const RimAxes axes = rimAxes(length);
  Assign(out[0], centre, centreColor, c);
  const std::uint32_t rays = std::min<std::uint32_t>(shine.rays, ShineParam::kMaxRays);
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Vertex, VertexPositionColor>) {
    const VertexColor rimBytes(rim);
    std::uint32_t rgba;
    std::memcpy(&rgba, rimBytes.rgba, 4);
    auto* rim = reinterpret_cast<std::uint8_t*>(out + 1);
    const __m128 sine = PointLanes(axes.sine), cosine = PointLanes(axes.cosine), middle = PointLanes(centre);
    if (vemra::platform::HasAvx2())
      WriteColourRowAvx2<RowSums::kMiddleFirst>(rim, sine, cosine, middle, rgba, rimTurns, rays);
    else
      WriteColourRow<RowSums::kMiddleFirst>(rim, sine, cosine, middle, rgba, rimTurns, rays);
    return;
  }
#endif
  for (std::uint32_t i = 1; i <= rays; ++i) {
    const Vec2 turn = rimTurns[i - 1];
    const Vec3 p = centre + axes.sine * turn.x + axes.cosine * turn.y;
    Vec2 uv;
    if (screen) {
      const Vec2 at = screenPosition(p);
      uv = {c.x + (at.x - c.x) * (2.0f - f.x), c.y + (at.y - c.y) * (2.0f - f.y)};
    }
    Assign(out[i], p, rim, uv);
  }
}

template void tEftShine::writeFan(VertexPositionColor*, Color, Color, bool) const;
template void tEftShine::writeFan(VertexPositionColorUv*, Color, Color, bool) const;

void tEftShine::render() {
  PrefetchForDrawButTextures(*this);
  const cTaskDrawTiming timing(*this);
  sGraphics* graphics = sGraphics::Instance();
  sEffect* effect = sEffect::Instance();
  if (!graphics || !effect) return;
  const std::uint32_t id = param.slots[0].textureId;
  if (id != 0) PrefetchTextureLines(*this);
  // The screen fan carries one coordinate set; it may draw single-texture variants only.
  setMaterial(id == 0 ? EftTexturing::kNone : EftTexturing::kBase);
  if (id > 2 || shine.rays == 0) return;
  const std::uint8_t hue = group ? group->header.hueShift : 0;
  const Color centre = FadedColor(centerColor.currentValue, hue, fade);
  const Color rim = FadedColor(rimColor.currentValue, hue, fade);
  const std::uint32_t count = shine.rays + 3u;
  if (id == 0) {
    cScopedMapTempVB<kFormatPositionColor> map(graphics->resources(), count);
    if (!map.data()) return;
    writeFan(map.data<VertexPositionColor>(), centre, rim, false);
  } else {
    cScopedMapTempVB<kFormatPositionColorUv> map(graphics->resources(), count);
    if (!map.data()) return;
    writeFan(map.data<VertexPositionColorUv>(), centre, rim, true);
  }
  const Halvex::CImmutableBuffer* indices = effect->kindIndexBuffers[kEftShine].get();
  if (!indices || !indices->buffer) return;
  graphics->bindIndices(indices);
  graphics->draw(indexCount, 3);
}

void tEftShine::SharedBuffers(sEffect& effect, bool release) {
  if (release) {
    effect.kindIndexBuffers[kEftShine].reset();
    return;
  }
  std::uint16_t indices[kShineIndexCount];
  for (std::uint16_t i = 0; i < kShineIndexCount / 2; ++i)
    indices[2 * i] = 0, indices[2 * i + 1] = std::uint16_t(i + 1);
  effect.kindIndexBuffers[kEftShine] =
      Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices, sizeof indices);
}

void CheckShineBlock(cEftParam& block) {
  ShineParam& shine = ShineParam::Of(block);
  ClampBlockField<std::uint8_t>(block, "rays", shine.rays, 0, ShineParam::kMaxRays);
  if (shine.plane >= ShineParam::kPlanes) {
    ReportClampedField(block, "plane", shine.plane, 1);
    shine.plane = 1;
  }
}

}  // namespace Ov
