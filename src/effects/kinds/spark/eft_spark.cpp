#include "effects/kinds/spark/eft_spark.h"

#include <algorithm>
#include <cmath>

#include "effects/kinds/bolt/live_prim_updates.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/collision/collision_shape.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/math/matrix.h"
#include "platform/system/prefetch.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;

float ScaleOf(const cEftGroup* group) { return group ? group->header.scale : 1.0f; }

// The block's highest point count as the ring can hold it.
unsigned TrailLength(const SparkParam& p) {
  return std::clamp<unsigned>(p.points[1], 1u, SparkParam::kMaxPoints);
}

}  // namespace

// --- a spark ---

const SparkParam& cEftSparkPrim::param() const { return SparkParam::Of(emitter->param); }

void cEftSparkPrim::reset() {
  const SparkParam& p = param();
  fadeIn = std::int16_t(RandomInt(p.fadeIn[0], p.fadeIn[1]));
  keep = std::int16_t(RandomInt(p.keep[0], p.keep[1]));
  fadeOut = std::int16_t(RandomInt(p.fadeOut[0], p.fadeOut[1]));
  total = std::uint16_t(fadeIn + keep + fadeOut);
}

bool cEftSparkPrim::spawn(cEftInsBase* at) {
  if (!cEftPrimBase::spawn(at)) return false;
  const SparkParam& p = param();
  const float scale = ScaleOf(emitter->group);
  const Matrix& m = at->matrix;
  colors = {Color(0xFFFFFFFFu), Color(0xFFFFFFFFu)};
  const float theta = RandomFloat(p.launchAngle[0], p.launchAngle[1]) * kDegToRad;
  const float phi = RandomFloat(0.0f, 360.0f) * kDegToRad;
  const float sinTheta = std::sin(theta), cosTheta = std::cos(theta);
  const float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  const Vec3 direction = Vec3(sinPhi * sinTheta, -cosPhi * sinTheta, cosTheta).transformNormal(m);
  acceleration = direction * (p.acceleration * scale);
  velocity = direction * (scale * RandomFloat(p.speed[0], p.speed[1]));
  pullStrength = p.pull * scale;
  widths = {RandomFloat(p.frontWidth[0], p.frontWidth[1]), RandomFloat(p.endWidth[0], p.endWidth[1])};
  if (!trail) trail.emplace(TrailLength(p));
  pointCount = std::uint8_t(
      std::clamp<std::int32_t>(RandomInt(p.points[0], p.points[1]), 1, std::int32_t(TrailLength(p))));
  const Vec3 offset = (Vec3(sinPhi, -cosPhi, 0.0f) * (p.launchRadius * scale)).transformNormal(m);
  const Vec3 start = m.translation() + offset;
  for (unsigned k = 0; k < pointCount; ++k) trail->at(k) = start;
  switch (p.pullMode) {
    case 0: pullDirection = Vec3(0.0f, 1.0f, 0.0f); break;
    case 1: pullDirection = Vec3(-sinPhi * sinTheta, cosPhi * sinTheta, cosTheta).transformNormal(m); break;
    default: pullDirection = Vec3(); break;
  }
  return true;
}

void cEftSparkPrim::update() {
  if (!inUse()) return;
  const SparkParam& p = param();
  const float t = EaseOnce(cEasingBase::kLinear, float(total), age, 1.0f, 0.0f, 1.0f);
  colors = {Color(p.endColor[0]).lerp(Color(p.endColor[1]), t),
            Color(p.frontColor[0]).lerp(Color(p.frontColor[1]), t)};
  const float delta = emitter->getDelta();
  const auto pushed =
      delta > 0.0f ? static_cast<unsigned>(std::uint64_t(age + delta) - std::uint64_t(age)) : 0u;
  if (pushed > 0) {
    const Vec3 step = velocity * (delta / float(pushed));
    // Points pushed beyond the ring's length would be overwritten in this same update.
    const unsigned kept = std::min<unsigned>(pushed, trail->capacity);
    const Vec3 skipped = step * float(pushed - kept);
    for (unsigned i = 0; i < kept; ++i) {
      trail->stepBack();
      trail->at(0) = trail->at(1) + step + (i == 0 ? skipped : Vec3());
    }
  }
  // The drift of the global force moves the newest point once an update, as it moves a particle.
  if (std::fabs(emitter->param.forceFactor) >= kTiny) trail->at(0) += emitter->forceOffset(age);
  if (!(emitter->collides() && collide())) {
    velocity += acceleration * delta;
    velocity += pullDirection * (delta * pullStrength);
    pullStrength += p.pullChange;
  }
  StepLivePrim(*this, static_cast<const tEftSpark*>(emitter)->slotSteps, delta);
}

bool cEftSparkPrim::collide() {
  const cEftGroup* shapes = instance && instance->group ? instance->group : emitter->group;
  if (!shapes || shapes->attached.empty()) return false;
  const cCollisionLine line(widths.first, cAttachment(trail->at(1)), cAttachment(trail->at(0)));
  cHitInfo hit;
  for (const auto& object : shapes->attached) {
    const auto* shape = dynamic_cast<const iCollision*>(object.get());
    if (!shape) continue;
    hit.clear();
    if (!shape->collideLine(line, &hit)) continue;
    trail->at(0) = hit.point + hit.normal;
    velocity = hit.normal * (velocity.length() * 0.5f);
    pullStrength *= 0.75f;
    return true;
  }
  return false;
}

void cEftSparkPrim::prefetch(std::uint8_t movingSlots) const {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (movingSlots & (1u << i)) vemra::platform::PrefetchObject(slots[i]);
  }
  vemra::platform::PrefetchLines(&emitter, &colors + 1);
  // A frame writes the point before the newest from the newest: the rest of the trail waits for the draw.
  if (trail) {
    const Vec3* newest = &trail->points[trail->head];
    const Vec3* before = &trail->points[(trail->head + trail->capacity - 1u) & (trail->capacity - 1u)];
    vemra::platform::PrefetchObject(*newest);
    vemra::platform::PrefetchObject(*before);
  }
}

void cEftSparkPrim::UpdateRun(cEftPrimBase* const* prims, std::uint32_t count) {
  if (count == 0) return;
  // The primitives of a run share their emitter.
  const tEftEmitBase& emitter = *prims[0]->emitter;
  const std::uint8_t moving = static_cast<const tEftSpark&>(emitter).slotSteps.moving(emitter.getDelta());
  constexpr std::uint32_t kAhead = 2;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i + kAhead < count) static_cast<const cEftSparkPrim*>(prims[i + kAhead])->prefetch(moving);
    // Named, not virtual: the call then reads nothing of the record that the update leaves alone.
    static_cast<cEftSparkPrim*>(prims[i])->cEftSparkPrim::update();
  }
}

// --- the emitter ---

tEftSpark::tEftSpark(const cEftParam& block, cEftGroup* owner)
    : tEftEmitBase(block, owner, &cEftSparkPrim::UpdateRun),
      spark(SparkParam::Of(block)),
      slotSteps(SlotStepsOf(block)) {
  const unsigned points = TrailLength(spark);
  // A block that skipped the load checks still keeps its vertex numbers within 16 bits.
  poolCount = std::uint16_t(std::min<unsigned>(spark.emit.poolSize, 65536u / (2u * points)));
  while (!freeSlots.empty() && freeSlots.back() >= poolCount) freeSlots.pop_back();
  pool = std::make_unique<cEftSparkPrim[]>(poolCount);
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    pool[i].index = i;
    pool[i].bind(this, block);
  }
  const bool wide = std::fabs(spark.frontWidth[1]) + std::fabs(spark.endWidth[1]) >= kTiny;
  ribbons_ = wide || form() != Form::kPlain;
  if (spark.sparkFlags & kSparkWidthProfile) {
    profileRows_.assign(points + 1, 0);
    for (unsigned c = 1; c <= points; ++c) {
      profileRows_[c] = std::uint32_t(profile_.size());
      for (unsigned k = 0; k < c; ++k) {
        const float f = 2.0f * float(k) / float(c);
        const float rise = f > 1.0f ? 2.0f - f : f;
        profile_.push_back(
            EaseOnce(cEasingBase::kAccelerateCruiseDecelerate, 100.0f, 100.0f * rise, -1.0f, 0.0f, 1.0f));
      }
    }
  }
  vertexCapacity = std::uint32_t(poolCount) * points * (ribbons_ ? 2u : 1u);
  indexCapacity = (2u * points - 2u) * poolCount * (ribbons_ ? 3u : 1u);
}

tEftSpark::Form tEftSpark::form() const {
  const std::uint32_t id = param.slots[0].textureId;
  return id == 0 ? Form::kPlain : id <= 2 ? Form::kScreen : Form::kTextured;
}

void tEftSpark::update() {
  tEftEmitBase::update();
  slotSteps = SlotStepsOf(param);
  UpdateLivePrims(*this, &cEftSparkPrim::UpdateRun, RetiresInUpdate(poolCount));
}

void tEftSpark::updateSequential() { UpdateSequentialAfterRetiring(*this, RetiresInUpdate(poolCount)); }

std::int32_t tEftSpark::emissionLife() const {
  if (emitDuration < 0) return -1;
  return emitDuration + spark.fadeIn[1] + spark.keep[1] + spark.fadeOut[1];
}

bool tEftSpark::emit(cEftInsBase* instance) {
  if (!tEftEmitBase::emit(instance)) return false;
  launch(instance);
  return true;
}

}  // namespace Ov
