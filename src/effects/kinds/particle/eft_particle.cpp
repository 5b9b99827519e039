#include "effects/kinds/particle/eft_particle.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/particle/particle_programs.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/collision/collision_shape.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/debug/prim.h"
#include "effects/runtime/debug/prim_queue.h"
#include "effects/runtime/math/color.h"
#include "platform/system/huge_pages.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;

float GroupScale(const cEftGroup* group) { return group ? group->header.scale : 1.0f; }

constexpr std::uint32_t kSpinAdds[3] = {kPtclSpinXAdds, kPtclSpinYAdds, kPtclSpinZAdds};

float Shape(const cPtclCurve& c) { return ShapeFromByte(c.shape, c.curve); }

// Whether a jitter of j draws a random number (Jittered): a launch's values without one are the block's.
bool DrawsJitter(float j) { return !(std::fabs(j) < kTiny); }

// A random part of `value`: value + RandomFloat(-(value j), value j), unchanged for j of 0.
float Jittered(float value, float j) {
  if (!DrawsJitter(j)) return value;
  return value + RandomFloat(-(value * j), value * j);
}

// start -> mid for f below one half, mid -> end above.
float ThreeWay(const float values[3], float f) {
  return f < 0.5f ? values[0] + (values[2] - values[0]) * (2.0f * f)
                  : values[2] + (values[1] - values[2]) * (2.0f * f - 1.0f);
}

[[gnu::always_inline]] inline Color ThreeWay(Color start, Color mid, Color end, float f) {
  return f < 0.5f ? start.lerp(mid, 2.0f * f) : mid.lerp(end, 2.0f * f - 1.0f);
}

// Start, end and mid of a size, jittered, chained when asked, scaled.
void SizeValues(float out[3], float start, float end, float mid, float jitter, bool chain, float scale) {
  start = Jittered(start, jitter);
  mid = Jittered(mid, jitter);
  end = Jittered(end, jitter);
  if (chain) {
    mid += start;
    end += mid;
  }
  out[0] = start * scale;
  out[1] = end * scale;
  out[2] = mid * scale;
}

// Bytes before the first record of a pool's storage (64-byte aligned) that put a record's `instance`,
// the first field a frame's step or the retiring reads, at the start of a line.
std::uint16_t HotLead() {
  static const std::uint16_t lead = [] {
    const auto record = std::make_unique<cEftParticlePrim>();
    const auto at = std::size_t(reinterpret_cast<const char*>(&record->instance) -
                                reinterpret_cast<const char*>(record.get()));
    return std::uint16_t((64 - at % 64) % 64);
  }();
  return lead;
}

// A pool's storage: the lead and the records; a pool of a huge page or more lies on huge pages, so the
// update's walk, which visits the records in launch order (spread over the pool once slots are reused),
// misses no TLB.
std::size_t PoolBytes(std::uint16_t count, std::uint16_t lead) {
  return lead + std::size_t(count) * sizeof(cEftParticlePrim);
}

// Whether the block's particles carry a pulse track that moves (modes 1 and 2).
bool TracksPulse(const cEftParticleParam& p) { return p.pulseMode() == 1 || p.pulseMode() == 2; }

std::uint16_t VerticesPerParticle(std::uint8_t primType) {
  return std::uint16_t(primType < 4 ? primType + 1 : 0);
}

// The pool is drawable only up to what the index buffers hold.
void CheckParticlePool(cEftParam& block) {
  ClampBlockField<std::uint16_t>(block, "poolSize", EmitPart(block).poolSize, 0, cEftParticleParam::kMaxPool);
}

}  // namespace

// --- the instance ---

cEftParticleIns::cEftParticleIns(tEftEmitBase* owner, cEftGroup* target) : cEftInsBase(owner, target) {
  const cEftParticleParam& p = cEftParticleParam::Of(*owner->getParam());
  const float scale = GroupScale(target);
  moveSpeed.setTrack(p.moveFrames, cEasingBase::kOnce, p.moveCurve.curve, Shape(p.moveCurve),
                     p.moveSpeedFrom * scale, p.moveSpeedTo * scale);
  auto jitter = [](Vec3 v, float j) {
    if (std::fabs(j) < kTiny) return v;
    return Vec3(Jittered(v.x, j), Jittered(v.y, j), Jittered(v.z, j));
  };
  const Vec3 from = jitter(p.turnFrom, p.turnFromJitter);
  Vec3 to = jitter(p.turnTo, p.turnToJitter);
  if (p.particleFlags & kPtclTurnAdds) to += from;
  turn.setTrack(p.moveFrames, cEasingBase::kOnce, p.turnCurve.curve, Shape(p.turnCurve), from, to);
}

bool cEftParticleIns::followsParent() const { return phase <= kEmitting || cEftInsBase::followsParent(); }

// The placement the emitter computes is kept apart from travel, camera and turn, which are laid over it
// afresh each frame: laid onto the kept matrix they would compound while the attachment has no parent.
void cEftParticleIns::updateMatrix() {
  static const cAttachmentRot kNowhere;
  emitter->calcMatrix(placed, group ? group->attachment : kNowhere, placedReady, this);
  const bool first = !matrixReady;
  placedReady = 1;
  matrixReady = 1;
  if (first) origin = placed;
  matrix = placed;
  const cEftParticleParam& p = cEftParticleParam::Of(*emitter->getParam());
  const float d = emitter->getDelta();
  moveSpeed.advance(d);
  const float travelSpeed = moveSpeed.currentValue;
  if (std::fabs(travelSpeed) >= kTiny) {
    Vec3 step = Vec3(placed.m[2][0], placed.m[2][1], placed.m[2][2]) * (travelSpeed * d);
    step.y += fallSpeed * d;
    fallSpeed += p.moveGravity * GroupScale(group) * d;
    travel += step;
  }
  matrix.setTranslation(matrix.translation() + travel);
  if (p.particleFlags & kPtclCameraFixed) {
    const sEffect* effect = sEffect::Instance();
    const sCamera* cameras = sCamera::Instance();
    const std::uint32_t mask = (effect && effect->useDefaultLayer) || !group ? 0 : group->header.cameraMask;
    if (const tCamera* camera = cameras ? cameras->findCamera(mask) : nullptr)
      matrix = matrix * camera->cameraWorld;
  }
  turn.advance(d);
  if (turn.currentValue.lengthSq() > kTiny) {
    Matrix::copyRotation(matrix, origin);
    RotateMatrixDeg(matrix, turn.currentValue);
  }
}

// --- the particle ---

void cParticleTrack::setTrack(float trackDuration, std::uint8_t loopKind, std::uint8_t curve, float shape,
                              float from, float to) {
  // As cEasing<float>::setTrack on a new track, field by field: a copy of a track built aside reads
  // its bytes back as one load across several smaller stores, which stalls every launch.
  loop = kInactive;
  mode = kLinear;
  curveParam = 2.0f;
  elapsed = 0.0f;
  duration = 0.0f;
  if (!(from == to)) SetEasing(*this, trackDuration, loopKind, curve, shape);
  currentValue = fromValue = from;
  toValue = to;
}

const cEftParticleParam& cEftParticlePrim::param() const {
  return static_cast<const tEftParticle*>(emitter)->particleParam;
}

void cEftParticlePrim::drawTimes(const cEftParticleParam& p) {
  fadeIn = std::int16_t(RandomInt(p.fadeInMin, p.fadeInMax));
  keep = std::int16_t(RandomInt(p.keepMin, p.keepMax));
  fadeOut = std::int16_t(RandomInt(p.fadeOutMin, p.fadeOutMax));
  total = std::uint16_t(fadeIn + keep + fadeOut);
}

void cEftParticlePrim::reset() { drawTimes(param()); }

// What the launches of one emitter at one instance share: the block, the group's scale, the launch set
// and the frame the shape places them in. A launch neither moves the instance nor changes the group.
struct cParticleLaunch {
  cParticleLaunch(tEftParticle& emitter, const cEftInsBase& at)
      : p(emitter.particleParam),
        s(GroupScale(emitter.group)),
        set(emitter.launchSet(s)),
        flags(p.particleFlags),
        local(emitter.isLocal()),
        shape(emitter.shapeObject.get()),
        frame(local ? identity : at.matrix),
        startReach(p.startDistance * s),
        slotStarts(emitter.slotStarts),
        stamp(emitter.launchPartsStamp(set)) {}

  const cEftParticleParam& p;
  const float s;
  const tEftParticle::cLaunchSet& set;
  const std::uint32_t flags;
  const bool local;
  cOvEftPGeometry* const shape;
  const Matrix identity = Matrix::Identity();
  // Not copied: place reads the frame and writes only the particle.
  const Matrix& frame;
  const float startReach;
  const std::array<cSlotStart, 3>& slotStarts;
  // tEftParticle::launchPartsStamp.
  const std::uint16_t stamp;
};

bool cEftParticlePrim::spawn(cEftInsBase* at) {
  if (inUse()) return false;
  launch(at, cParticleLaunch(*static_cast<tEftParticle*>(emitter), *at));
  return true;
}

void cEftParticlePrim::launch(cEftInsBase* at, const cParticleLaunch& shared) {
  const cEftParticleParam& p = shared.p;
  // The slots, spins and pulse already hold what this launch writes there.
  const bool partsHeld = shared.stamp != 0 && launchStamp == shared.stamp;
  drawTimes(p);
  begin(at);
  if (!partsHeld) startSlots(shared.slotStarts);
  const float s = shared.s;
  const tEftParticle::cLaunchSet& set = shared.set;
  const std::uint32_t flags = shared.flags;

  colorStart = p.colorStart;
  colorMid = p.colorMid;
  colorEnd = p.colorEnd;
  if (p.hueJitter != 0) {
    const auto k = std::uint8_t(RandomInt(-p.hueJitter, p.hueJitter));
    colorStart = ShiftHue(Color(colorStart), k).argb;
    colorMid = ShiftHue(Color(colorMid), k).argb;
    colorEnd = ShiftHue(Color(colorEnd), k).argb;
  }
  color = colorStart;

  if (!partsHeld) pulse = set.pulse;

  const float a = Jittered(p.speedFrom, p.speedJitter);
  const float b = Jittered(p.speedTo, p.speedJitter);
  speed.setTrack(total, cEasingBase::kOnce, p.speedCurve.curve, set.speedShape, s * a,
                 s * ((flags & kPtclSpeedAdds) ? a + b : b));
  lift = RandomFloat(p.liftMin, p.liftMax) * s;

  // Three values by name: std::copy of the arrays was a library call each.
  const auto copy3 = [](float* to, const float* from) { to[0] = from[0], to[1] = from[1], to[2] = from[2]; };
  if (set.widthFixed)
    copy3(width3, set.width3);
  else
    SizeValues(width3, p.widthStart, p.widthEnd, p.widthMid, p.widthJitter, flags & kPtclWidthChains, s);
  if (flags & kPtclHeightFollowsWidth) {
    copy3(height3, width3);
  } else if (set.heightFixed) {
    copy3(height3, set.height3);
  } else {
    SizeValues(height3, p.heightStart, p.heightEnd, p.heightMid, p.heightJitter, flags & kPtclHeightChains,
               s);
  }
  width = width3[0];
  height = height3[0];

  if (shared.shape) shared.shape->place(*this, shared.frame);
  side = direction.cross(std::fabs(direction.x) > 0.9f ? Vec3(0, 0, 1) : Vec3(1, 0, 0)).normalize();
  if (!shared.local) position += at->matrix.translation();
  if (p.startDistance != 0.0f) position += direction * shared.startReach;

  for (int axis = 0; axis < 3; ++axis) {
    if (set.spinWhole[axis]) {
      if (!partsHeld) spin[axis] = set.spin[axis];
      continue;
    }
    const cPtclSpin& spinParam = p.spin[axis];
    float from = set.spinFrom[axis], to = set.spinTo[axis];
    if (!set.spinFixed[axis]) {
      from = spinParam.from, to = spinParam.to;
      if (const float r = p.spinJitter[2 * axis]) from += RandomFloat(-r, r);
      if (const float r = p.spinJitter[2 * axis + 1]) to += RandomFloat(-r, r);
      if (flags & kSpinAdds[axis]) to += from;
    }
    spin[axis].setTrack(total, cEasingBase::kOnce, spinParam.curve, set.spinShape[axis], from, to);
  }
  if (flags & kPtclWander) {
    wanderTarget = direction;
    wanderTimer = RandomFloat(15.0f, 60.0f);
  }
  launchStamp = shared.stamp;
}

std::uint16_t tEftParticle::launchPartsStamp(const cLaunchSet& set) const {
  for (int i = 0; i < 3; ++i) {
    if (!slotStarts[i].still() || !set.spinWhole[i]) return 0;
  }
  return launchStamp_;
}

void tEftParticle::forgetLaunchParts() {
  if (++launchStamp_ != 0) return;
  // Past a wrap a record's old stamp could come round again.
  for (std::uint16_t i = 0; i < poolCount; ++i) pool[i].launchStamp = 0;
  launchStamp_ = 1;
}

std::uint32_t tEftParticle::launchParticles(cEftInsBase* instance) {
  const cParticleLaunch shared(*this, *instance);
  // Stamped records have only the lines from `instance` to `side` written.
  std::ptrdiff_t fetchFrom = 0, fetchBytes = 0;
  if (shared.stamp != 0 && poolCount > 0) {
    const auto* first = reinterpret_cast<const char*>(&pool[0]);
    fetchFrom = reinterpret_cast<const char*>(&pool[0].instance) - first;
    fetchBytes = reinterpret_cast<const char*>(&pool[0].side + 1) - first - fetchFrom;
  }
  return launchEach(
      [this](std::uint16_t slot) -> cEftPrimBase* { return slot < poolCount ? &pool[slot] : nullptr; },
      [&](cEftPrimBase* prim) {
        auto& record = static_cast<cEftParticlePrim&>(*prim);
        if (record.inUse()) return false;
        record.launch(instance, shared);
        return true;
      },
      fetchFrom, fetchBytes);
}

void tEftParticle::prepareLaunches(float scale) {
  cLaunchSet& set = launchSet_;
  const cEftParticleParam& p = particleParam;
  const std::uint32_t flags = p.particleFlags;
  set.ready = true;
  set.scale = scale;
  set.speedShape = Shape(p.speedCurve);
  // Without a draw the values are a launch's.
  set.widthFixed = !DrawsJitter(p.widthJitter);
  set.heightFixed = !DrawsJitter(p.heightJitter);
  if (set.widthFixed)
    SizeValues(set.width3, p.widthStart, p.widthEnd, p.widthMid, p.widthJitter, flags & kPtclWidthChains,
               scale);
  if (set.heightFixed) {
    SizeValues(set.height3, p.heightStart, p.heightEnd, p.heightMid, p.heightJitter,
               flags & kPtclHeightChains, scale);
  }
  const std::uint8_t pulseMode = p.pulseMode();
  if (pulseMode == 1 || pulseMode == 2) {
    set.pulse.setTrack(p.pulseFrames, pulseMode == 1 ? cEasingBase::kBackAndForth : cEasingBase::kRepeat,
                       cEasingBase::kLinear, 2.0f, 0.0f, 1.0f);
  } else {
    set.pulse.setTrack(0.0f, cEasingBase::kInactive, 0, 2.0f, 0.0f, 0.0f);
  }
  for (int axis = 0; axis < 3; ++axis) {
    const cPtclSpin& spinParam = p.spin[axis];
    set.spinShape[axis] = ShapeFromByte(spinParam.shape, spinParam.curve);
    set.spinFixed[axis] = p.spinJitter[2 * axis] == 0 && p.spinJitter[2 * axis + 1] == 0;
    float from = spinParam.from, to = spinParam.to;
    if (flags & kSpinAdds[axis]) to += from;
    set.spinFrom[axis] = from, set.spinTo[axis] = to;
    // setTrack leaves a track with equal ends inactive, whatever the life.
    set.spinWhole[axis] = set.spinFixed[axis] && from == to;
    if (set.spinWhole[axis])
      set.spin[axis].setTrack(0.0f, cEasingBase::kOnce, spinParam.curve, set.spinShape[axis], from, to);
  }
}

// The start of the cache line a record begins in: the records of a pool all begin at the same place of
// a line, so a field lies on the same line of each.
inline const char* FirstLine(const void* record) {
  return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(record) & ~std::uintptr_t(63));
}

// Asks for the record's lines in `lines` (bit n: line n from FirstLine), to be written. Inlined where it
// is used: a function that only prefetches counts as free of effects, and a call to it would be dropped.
[[gnu::always_inline]] inline void FetchLines(const void* record, std::uint32_t lines) {
  const char* at = FirstLine(record);
  for (; lines != 0; lines &= lines - 1) __builtin_prefetch(at + 64 * std::countr_zero(lines), 1);
}

// What every particle of one emitter shares in a frame's update, worked out once per frame.
struct cParticleStep {
  explicit cParticleStep(const cEftParticlePrim& first) {
    const auto& owner = *static_cast<const tEftParticle*>(first.emitter);
    const cEftParticleParam& p = owner.particleParam;
    emitter = &owner;
    d = owner.getDelta();
    flags = p.particleFlags;
    pulseMode = p.pulseMode();
    colorCycle = p.colorCycle;
    // Without hue jitter every particle eases between the block's colours.
    colorsFixed = p.hueJitter == 0;
    colors[0] = p.colorStart;
    colors[1] = p.colorMid;
    colors[2] = p.colorEnd;
    gravity = p.gravity;
    widthCurve = &owner.widthCurve;
    heightCurve = &owner.heightCurve;
    colorCurve = &owner.colorCurve;
    heightAsWidth = owner.heightCurve.sameAs(owner.widthCurve);
    // The speed track runs over the particle's life: along the width's curve and while its time is the
    // particle's, one weight serves both. Curve 3 raises its acceleration time in the track on each step,
    // which the life curve does on a copy, so it keeps its own evaluation.
    speedAsWidth = p.speedCurve.curve != cEasingBase::kAccelerateCruiseDecelerate &&
                   cLifeCurve(p.speedCurve).sameAs(owner.widthCurve);
    colorAsWidth = owner.colorCurve.sameAs(owner.widthCurve);
    // A spin track with equal ends never moves (setTrack leaves it inactive): with no spin and no
    // jitter in the block, none of the emitter's particles spins.
    for (int axis = 0; axis < 3; ++axis) {
      spins = spins || p.spin[axis].from != 0 || p.spin[axis].to != 0 || p.spinJitter[2 * axis] != 0.0f ||
              p.spinJitter[2 * axis + 1] != 0.0f;
    }
    collides = owner.collides();
    force = std::fabs(owner.param.forceFactor) >= kTiny && sEffect::Instance();
    picks = owner.stepPicks_.picks;
    const sTask* tasks = sTask::Instance();
    fetchesPast = !tasks || tasks->singleThread();
    // The slots all follow the emitter's block.
    for (int i = 0; i < 3; ++i) {
      const cEftTexSlotParam& slot = *first.slots[i].param;
      slotMoves[i] = owner.stepPicks_.slotMoves[i];
      slotScrolls[i] = slot.animMode == cTexAnm::kScroll;
      slotSpeeds[i] = Vec3(slot.uSpeed, slot.vSpeed, 0.0f);
    }
    // The record's lines this emitter's step reads, and the spins, which the drawn-particle pick after
    // the step reads.
    const char* base = FirstLine(&first);
    std::uint32_t lines = 0;
    auto reads = [&](const void* from, std::size_t bytes) {
      const auto at = std::size_t(static_cast<const char*>(from) - base);
      for (std::size_t line = at / 64; line <= (at + bytes - 1) / 64; ++line) lines |= 1u << line;
    };
    reads(&first.phase, sizeof first.phase);
    reads(&first.fade, sizeof first.fade);
    for (int i = 0; i < 3; ++i) {
      const cEftTexSlotState& slot = first.slots[i];
      if (!slotMoves[i] && (i != 0 || picks)) continue;
      reads(&slot, std::size_t(reinterpret_cast<const char*>(&slot.anim + 1) -
                               reinterpret_cast<const char*>(&slot)));
      if (!slotMoves[i]) continue;
      // A threshold with equal ends stays inactive (setTrack): its step reads the loop alone.
      if (slot.param->thresholdFrom != slot.param->thresholdTo)
        reads(&slot.threshold, sizeof slot.threshold);
      else
        reads(&slot.threshold.loop, sizeof slot.threshold.loop);
    }
    reads(&first.speed, std::size_t(reinterpret_cast<const char*>(&first.height + 1) -
                                    reinterpret_cast<const char*>(&first.speed)));
    if (!colorsFixed) {
      reads(&first.colorStart, std::size_t(reinterpret_cast<const char*>(&first.colorMid + 1) -
                                           reinterpret_cast<const char*>(&first.colorStart)));
    }
    if (spins) {
      reads(&first.spin, sizeof first.spin);
    } else if (!picks) {
      for (const cParticleTrack& axis : first.spin) reads(&axis.currentValue, sizeof axis.currentValue);
    }
    if (pulseMode == 1 || pulseMode == 2) reads(&first.pulse, sizeof first.pulse);
    if (flags & kPtclWander) {
      reads(&first.wanderTarget, sizeof first.wanderTarget);
      reads(&first.wanderTimer, sizeof first.wanderTimer);
    }
    fetchLines = lines;
    // The hot state leaves out what collision, spin and moving slots step (the colours of hue jitter,
    // the pulse tracks and the wander targets sit beside it), and the particles are picked from it
    // (keptRange would read the records).
    bool slotsStill = true;
    for (const bool moves : slotMoves) slotsStill = slotsStill && !moves;
    hotFits = picks && !collides && !spins && slotsStill;
    // The hot states take the lane step where one weight serves speed, size and (unless it cycles) colour,
    // and no force takes part; pulse and wander follow it a particle at a time.
    lanes = speedAsWidth && (colorCycle != 0 || colorAsWidth) && !force &&
            ((flags & kPtclHeightFollowsWidth) || heightAsWidth);
    const bool pulses = pulseMode == 1 || pulseMode == 2 || pulseMode == 3;
    laneExtras = pulses || (flags & kPtclWander);
    laneAlphas = !pulses;
    laneStep = {d,
                gravity,
                {colors[0], colors[1], colors[2]},
                colorCycle,
                (flags & kPtclWidthBySpeed) != 0,
                (flags & kPtclHeightFollowsWidth) != 0,
                p.speedCurve.curve == cEasingBase::kLinear,
                {}};
    laneStep.setChannels();
    if (lanes) stepLanes = StepHotLanesForCpu(laneStep, !colorsFixed);
    pickWholeGroups = WholeGroupPicker();
  }

  const tEftParticle* emitter;
  float d;
  std::uint32_t flags;
  std::uint8_t pulseMode;
  std::uint8_t colorCycle;
  bool colorsFixed;
  std::uint32_t colors[3];  // start, mid, end
  float gravity;
  const cLifeCurve* widthCurve;
  const cLifeCurve* heightCurve;
  const cLifeCurve* colorCurve;
  bool heightAsWidth;
  bool speedAsWidth;
  bool colorAsWidth;
  bool spins = false;
  bool collides;
  bool force;
  bool picks;        // the run picks the drawn particles (tEftParticle::cStepPicks)
  bool fetchesPast;  // the emitter's ranges run in order on one thread
  bool slotMoves[3];
  bool slotScrolls[3];
  Vec3 slotSpeeds[3];            // u and v speeds of scrolling slots
  std::uint32_t fetchLines = 0;  // bit n: the record's line n
  bool hotFits = false;          // the emitter's particles may step as cParticleHot
  bool hot = false;              // this frame's step runs on the emitter's hot states
  bool lanes = false;            // the hot states' common path runs through the lane step (stepLanes)
  bool laneExtras = false;       // and pulses or wanders after it
  bool laneAlphas = false;       // its drawn alphas hold after that (no pulse changes the size)
  cHotLaneStep laneStep{};
  HotLaneStepper stepLanes = nullptr;  // where `lanes`
  WholeGroupPick pickWholeGroups = nullptr;
};

namespace {

// The pulse's part of a step, after width and height: random sizes (mode 3) or the pulse track's value
// (modes 1 and 2, whose particles all have a track).
[[gnu::always_inline]] inline void Pulse(float& width, float& height, std::uint8_t mode,
                                         cParticleTrack* track, float d) {
  if (mode == 3) {
    width *= RandomFloat(0.0f, 1.0f);
    height *= RandomFloat(0.0f, 1.0f);
  } else if ((mode == 1 || mode == 2) && track) {
    track->advance(d);
    width *= track->currentValue;
    height *= track->currentValue;
  }
}

// Turns the direction towards the wander target, and picks the next target when the timer runs out.
// (Hot states of a wandering block all have their target beside them.)
inline void Wander(Vec3& direction, Vec3& target, float& timer, float d) {
  direction = Vec3::slerp(direction, target, 0.1f * d);
  timer -= d;
  if (timer <= 0.0f) {
    const float a = RandomFloat(-75.0f, 75.0f) * kDegToRad;
    const float b = RandomFloat(-180.0f, 180.0f) * kDegToRad;
    Matrix frame;
    MakeBasis(frame, 2, direction);
    const Vec3 local(std::sin(a) * std::sin(b), -(std::sin(a) * std::cos(b)), std::cos(a));
    target = local.transformNormal(frame).normalize();
    timer = RandomFloat(10.0f, 30.0f);
  }
}

}  // namespace

void cEftParticlePrim::StepLaneExtras(cParticleHotChunk& hot, std::uint32_t i, const cParticleStep& shared,
                                      cParticleTrack* pulse, cParticleWander* wander) {
  cParticleHotChunk::Group& g = hot.groups[i / cParticleHotChunk::kLanes];
  const std::uint32_t l = i % cParticleHotChunk::kLanes;
  Pulse(g.width[l], g.height[l], shared.pulseMode, pulse, shared.d);
  if ((shared.flags & kPtclWander) && wander) {
    Vec3 direction(g.dx[l], g.dy[l], g.dz[l]);
    Wander(direction, wander->target, wander->timer, shared.d);
    g.dx[l] = direction.x, g.dy[l] = direction.y, g.dz[l] = direction.z;
  }
}

void cEftParticlePrim::update() {
  if (!inUse()) return;
  launchStamp = 0;  // a step on its own may move the slots
  Step(*this, cParticleStep(*this));
}

// Inline in the run loop, where what the emitter shares stays in registers. The hot state has only
// what the emitters whose particles take it need (tEftParticle::updateSequential).
template <class State>
[[gnu::always_inline]] inline void cEftParticlePrim::Step(State& s, const cParticleStep& shared,
                                                          const std::uint32_t* colors, cParticleTrack* pulse,
                                                          cParticleWander* wander) {
  constexpr bool kRecord = std::is_same_v<State, cEftParticlePrim>;
  if (!s.inUse()) return;
  const std::uint32_t flags = shared.flags;
  const float d = shared.d;

  float widthAt;
  if (shared.speedAsWidth && s.speed.loop == cEasingBase::kOnce &&
      std::bit_cast<std::uint32_t>(s.speed.elapsed) == std::bit_cast<std::uint32_t>(s.time) &&
      std::bit_cast<std::uint32_t>(s.speed.duration) == std::bit_cast<std::uint32_t>(float(s.total))) {
    // What widthCurve->at(time, total) works out, from the same inputs.
    float w;
    const bool weighed = s.speed.startWeight(&w);
    widthAt = weighed ? 1.0f + (0.0f - 1.0f) * w : 0.0f;
    s.speed.advanceWeighed(weighed, w, d);
  } else {
    s.speed.advance(d);
    widthAt = shared.widthCurve->at(s.time, s.total);
  }
  s.width = ThreeWay(s.width3, widthAt);
  if (flags & kPtclWidthBySpeed) s.width *= s.speed.currentValue;
  if (flags & kPtclHeightFollowsWidth)
    s.height = s.width;
  else
    s.height = ThreeWay(s.height3, shared.heightAsWidth ? widthAt : shared.heightCurve->at(s.time, s.total));
  cParticleTrack* track;
  if constexpr (kRecord)
    track = &s.pulse;
  else
    track = pulse;
  Pulse(s.width, s.height, shared.pulseMode, track, d);

  float f;
  if (shared.colorCycle != 0) {
    float g = s.time / shared.colorCycle * 2.0f;
    g = std::fmod(g, 2.0f);
    f = g < 1.0f ? g : 2.0f - g;
  } else {
    f = shared.colorAsWidth ? widthAt : shared.colorCurve->at(s.time, s.total);
  }
  if constexpr (kRecord) {
    if (!shared.colorsFixed) {
      s.color = ThreeWay(Color(s.colorStart), Color(s.colorMid), Color(s.colorEnd), f).argb;
    } else {
      s.color = ThreeWay(Color(shared.colors[0]), Color(shared.colors[1]), Color(shared.colors[2]), f).argb;
    }
  } else {
    const std::uint32_t* from = shared.colorsFixed ? shared.colors : colors;
    s.color = ThreeWay(Color(from[0]), Color(from[1]), Color(from[2]), f).argb;
  }

  const Vec3 before = s.position;
  s.position += s.direction * (s.speed.currentValue * d);
  s.position += shared.force ? shared.emitter->forceOffset(s.time) : Vec3();
  bool collided = false;
  if constexpr (kRecord) {
    if (shared.spins) {
      for (cParticleTrack& axis : s.spin) axis.advance(d);
    }
  }
  if (flags & kPtclWander) {
    if constexpr (kRecord)
      Wander(s.direction, s.wanderTarget, s.wanderTimer, d);
    else if (wander)
      Wander(s.direction, wander->target, wander->timer, d);
  }
  if constexpr (kRecord) collided = shared.collides && s.collide(before);

  if (!collided) {
    if (std::fabs(s.lift) >= kTiny || std::fabs(shared.gravity) >= kTiny) {
      s.position.y += d * s.lift;
      s.lift += shared.gravity * d;
    }
  }
  if constexpr (kRecord) {
    for (int i = 0; i < 3; ++i) {
      if (!shared.slotMoves[i]) continue;
      if (shared.slotScrolls[i]) {  // AdvanceSlot's scroll step, inline
        cEftTexSlotState& slot = s.slots[i];
        slot.u += shared.slotSpeeds[i].x * d;
        slot.v += shared.slotSpeeds[i].y * d;
        slot.threshold.advance(d);
      } else {
        AdvanceSlot(s.slots[i], d);
      }
    }
  }
  cEftPrimBase::StepLife(s, d);
}

bool cEftParticlePrim::collide(const Vec3& before) {
  const cEftGroup* shapes = instance && instance->group ? instance->group : emitter->group;
  if (!shapes || shapes->attached.empty()) return false;
  const cCollisionLine line(height, cAttachment(before), cAttachment(position));
  cHitInfo hit;
  for (const auto& object : shapes->attached) {
    const auto* shape = dynamic_cast<const iCollision*>(object.get());
    if (!shape || !shape->takesPart()) continue;
    hit.clear();
    if (!shape->collideLine(line, &hit)) continue;
    position = hit.point + hit.normal;
    direction = hit.normal * (direction.length() * 0.5f);
    lift *= 0.75f;
    return true;
  }
  return false;
}

void cEftParticlePrim::UpdateRun(cEftPrimBase* const* prims, std::uint32_t count) {
  if (count == 0) return;
  // Without retiring the run is only read; its ranges are the base's, kPrimsPerJob long.
  const auto& owner = *static_cast<const tEftParticle*>(prims[0]->emitter);
  const auto job = std::uint32_t(std::size_t(prims - owner.live.data()) / tEftEmitBase::kPrimsPerJob);
  Run<false>(owner, const_cast<cEftPrimBase**>(prims), count, nullptr, job);
}

std::pair<std::uint32_t, std::uint32_t> cEftParticlePrim::UpdateAndSortRun(tEftEmitBase& emitter,
                                                                           cEftPrimBase** prims,
                                                                           std::uint32_t count,
                                                                           std::uint16_t* retired,
                                                                           std::uint32_t job) {
  return Run<true>(static_cast<const tEftParticle&>(emitter), prims, count, retired, job);
}

template <bool kSorts>
std::pair<std::uint32_t, std::uint32_t> cEftParticlePrim::Run(const tEftParticle& owner, cEftPrimBase** prims,
                                                              std::uint32_t count, std::uint16_t* retired,
                                                              std::uint32_t job) {
  if (count == 0) return {0, 0};
  const cParticleStep& shared = *owner.stepShared_;
  if constexpr (kSorts) {
    if (shared.hot) {
      // The walk without what sits beside the states, where nothing does.
      const bool sides = !shared.colorsFixed || shared.pulseMode == 1 || shared.pulseMode == 2 ||
                         (shared.flags & kPtclWander);
      return sides ? WalkHot<true, true>(prims, count, retired, job, shared)
                   : WalkHot<true, false>(prims, count, retired, job, shared);
    }
  }
  return shared.picks ? Walk<true, kSorts>(prims, count, retired, job, shared)
                      : Walk<false, kSorts>(prims, count, retired, job, shared);
}

template <bool kPicks, bool kSorts>
std::pair<std::uint32_t, std::uint32_t> cEftParticlePrim::Walk(cEftPrimBase** prims, std::uint32_t count,
                                                               std::uint16_t* retired, std::uint32_t job,
                                                               const cParticleStep& shared) {
  // The run is one of the emitter's ranges of `live` (the sequential update's jobs). Where the ranges run
  // one after the other on this thread, the fetches reach into the next one, whose first records would
  // otherwise come in cold; elsewhere another job may be sorting it.
  auto& owner = *const_cast<tEftParticle*>(shared.emitter);
  const std::uint32_t reach =
      shared.fetchesPast ? std::uint32_t(owner.live.data() + owner.live.size() - prims) : count;
  for (std::uint32_t i = 0; i < std::min(kPrefetchAhead, count); ++i) FetchLines(prims[i], shared.fetchLines);
  // Its drawn particles are picked here, while the record is in registers, as cDrawnList::pick would.
  const std::uint32_t range = job;
  cDrawnParticle* out = kPicks ? owner.drawn.rangeOut(range) : nullptr;
  const float* window = owner.stepPicks_.window;
  std::uint32_t picked = 0, kept = 0, gone = 0;
  cLiveRuns runs;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Sorting writes only places already walked, so the one fetched ahead is still the live one.
    if (i + kPrefetchAhead < reach) FetchLines(prims[i + kPrefetchAhead], shared.fetchLines);
    auto& particle = *static_cast<cEftParticlePrim*>(prims[i]);
    Step(particle, shared);
    if constexpr (kPicks) {
      const std::uint8_t alpha = SlotAlpha(particle);
      if (alpha != 0) out[picked++] = DrawnEntry(particle, alpha, window);
    }
    if constexpr (kSorts) {
      if (particle.inUse()) {
        runs.add(particle.instance);
        prims[kept++] = &particle;
      } else {
        retired[gone++] = particle.index;
      }
    }
  }
  if constexpr (kPicks) owner.drawn.setRange(range, picked, false);
  runs.flush();
  return {kept, gone};
}

namespace {

// The bits set in a lane mask of eight (std::popcount is a call where the build may not assume the
// instruction).
inline std::uint32_t LanesIn(std::uint32_t mask) {
  mask = mask - ((mask >> 1) & 0x55u);
  mask = (mask & 0x33u) + ((mask >> 2) & 0x33u);
  return (mask + (mask >> 4)) & 0x0Fu;
}

}  // namespace

template <bool kPicks, bool kSides>
std::pair<std::uint32_t, std::uint32_t> cEftParticlePrim::WalkHot(cEftPrimBase** prims,
                                                                  [[maybe_unused]] std::uint32_t count,
                                                                  std::uint16_t* retired, std::uint32_t job,
                                                                  const cParticleStep& shared) {
  // The range is the states of block `job`, in live order, a few groups at a time. They step first: the
  // common path several at a time, then in order what draws random numbers (pulse and wander) and the
  // states the lanes left. The walk that picks, keeps and retires follows a span behind, touching only a
  // retiring particle's record to take back its final state. The kept states go to the block's front,
  // never ahead of the walk.
  constexpr std::uint32_t kLanes = cParticleHotChunk::kLanes;
  auto& owner = *const_cast<tEftParticle*>(shared.emitter);
  tEftParticle::cHotBlock& block = owner.hotBlocks_[job];
  cParticleHotChunk& hot = owner.hotChunk(block.chunk);
  std::uint32_t* colors = nullptr;
  cParticleTrack* pulses = nullptr;
  cParticleWander* wanders = nullptr;
  if constexpr (kSides) {
    if (!shared.colorsFixed) colors = owner.hotColors(block.chunk);
    if (!owner.hotPulses_.empty()) pulses = owner.hotPulses(block.chunk);
    if (!owner.hotWanders_.empty()) wanders = owner.hotWanders(block.chunk);
  }
  // The next range's job starts on its block's first groups: where the ranges run in order on this
  // thread, the step's fetches run on into them.
  const bool next = shared.fetchesPast && job + 1 < owner.hotBlocks_.size();
  const cParticleHotChunk* nextChunk = next ? &owner.hotChunk(owner.hotBlocks_[job + 1].chunk) : nullptr;
  // The block's places: its live states in order, between them the places of particles that retired in
  // earlier frames (phase kIdle), which nothing steps, picks or keeps. prims has a record for each live
  // state, in the same order.
  const std::uint32_t places = block.count;
  const std::uint32_t groups = (places + kLanes - 1) / kLanes;
  // The lanes of group g below places.
  auto groupLanes = [places](std::uint32_t g) {
    return places - g * kLanes >= kLanes ? 0xFFu : (1u << (places - g * kLanes)) - 1;
  };
  cHotGroupStep steps[tEftEmitBase::kPrimsPerJob / kLanes];
  // The holes as they were before the step, which turns the phase of the states it retires to kIdle:
  // the lanes answer them from the phases they read.
  std::uint8_t holes[tEftEmitBase::kPrimsPerJob / kLanes] = {};
  const bool anyHoles = block.live != places;
  auto hole = [&holes](std::uint32_t i) { return (holes[i / kLanes] >> (i % kLanes) & 1) != 0; };
  auto stepped = [&steps](std::uint32_t i) { return steps[i / kLanes].stepped >> (i % kLanes) & 1; };
  auto inUse = [&](std::uint32_t i) {
    return stepped(i) ? (steps[i / kLanes].inUse >> (i % kLanes) & 1) != 0 : hot.look(i).inUse();
  };
  // The step of groups [first, end): the lanes, then in order what draws random numbers and the states
  // the lanes left; last the records of those that retire are asked for, before the walk needs them.
  std::uint32_t fetched = 0;  // the record of the next live place whose retiring is asked for
  auto stepGroups = [&](std::uint32_t first, std::uint32_t end) __attribute__((always_inline)) {
    if (shared.lanes) {
      shared.stepLanes(hot, places, first, end, nextChunk, shared.laneStep, colors, steps);
    } else {
      for (std::uint32_t g = first; g < end; ++g) steps[g].stepped = 0;
    }
    // A group at a time: its holes, what the lanes left of it, then its retiring records. Mostly the
    // lanes stepped the whole group and all of it stays.
    for (std::uint32_t g = first; g < end; ++g) {
      const std::uint32_t lanes = groupLanes(g);
      const std::uint32_t firstPlace = g * kLanes;
      if (anyHoles)
        holes[g] = std::uint8_t((shared.lanes ? steps[g].idle : IdleLanes(hot.groups[g])) & lanes);
      // Bit l: place firstPlace + l. What the lanes left of the group's live states (with extras, all of
      // them) steps one at a time in place order; the records of those that retire are asked for.
      const std::uint32_t live = lanes & ~std::uint32_t(holes[g]);
      const std::uint32_t byLanes = steps[g].stepped;
      if (byLanes == live && steps[g].inUse == live && !shared.laneExtras) {
        fetched += live == 0xFF ? kLanes : LanesIn(live);
        continue;
      }
      for (std::uint32_t own = shared.laneExtras ? live : live & ~byLanes; own != 0; own &= own - 1) {
        const std::uint32_t i = firstPlace + std::uint32_t(std::countr_zero(own));
        if (!(byLanes >> (i - firstPlace) & 1)) {
          cParticleHot state = hot.get(i);
          Step(state, shared, colors ? colors + 3 * i : nullptr, pulses ? pulses + i : nullptr,
               wanders ? wanders + i : nullptr);
          hot.set(i, state);
        } else {
          StepLaneExtras(hot, i, shared, pulses ? pulses + i : nullptr, wanders ? wanders + i : nullptr);
        }
      }
      std::uint32_t retiring = live & byLanes & ~steps[g].inUse;
      for (std::uint32_t rest = live & ~byLanes; rest != 0; rest &= rest - 1) {
        const std::uint32_t l = std::uint32_t(std::countr_zero(rest));
        if (!hot.look(firstPlace + l).inUse()) retiring |= 1u << l;
      }
      for (; retiring != 0; retiring &= retiring - 1)
        FetchLines(prims[fetched + LanesIn(live & ((1u << std::countr_zero(retiring)) - 1))],
                   shared.fetchLines);
      fetched += live == 0xFF ? kLanes : LanesIn(live);
    }
  };

  cDrawnParticle* out = kPicks ? owner.drawn.rangeOut(job) : nullptr;
  const float* window = owner.stepPicks_.window;
  const WholeGroupPick pickWholeGroup = shared.pickWholeGroups;
  // Group g has eight states the lanes stepped, all kept and all drawn.
  auto wholePick = [&](std::uint32_t g) {
    const cHotGroupStep& step = steps[g];
    return places - g * kLanes >= kLanes && step.stepped == 0xFF && step.inUse == 0xFF && shared.laneAlphas &&
           AllNonZero(step.alphas);
  };
  // p: the record of the next live place; the kept records go to the front of prims, never ahead of p
  // (nor of the records the step still asks for). The states stay in their places.
  std::uint32_t picked = 0, kept = 0, gone = 0, p = 0;
  cLiveRuns runs;
  // The state of place i goes back to its record, which retires.
  auto Retire = [&](cEftParticlePrim & record, std::uint32_t i) __attribute__((always_inline)) {
    hot.get(i).store(record);
    if (pulses) record.pulse = pulses[i];
    if (wanders) record.wanderTarget = wanders[i].target, record.wanderTimer = wanders[i].timer;
    // Its index is its place in the pool, known without a read of the record's line that holds it.
    retired[gone++] = std::uint16_t(&record - owner.pool.get());
    // A hole from now on, whatever the step left in its phase.
    hot.groups[i / kLanes].phase[i % kLanes] = kIdle;
  };
  auto walkGroups = [&](std::uint32_t first, std::uint32_t end) __attribute__((always_inline)) {
    for (std::uint32_t i = first * kLanes; i < places && i < end * kLanes; ++i) {
      // A whole group the lanes stepped and that keeps all its states is picked straight from its fields,
      // with the whole groups that follow it in the range.
      const cHotGroupStep& step = steps[i / kLanes];
      if (kPicks && i % kLanes == 0 && places - i >= kLanes && step.stepped == 0xFF && step.inUse == 0xFF) {
        const std::uint32_t g = i / kLanes;
        if (wholePick(g)) {
          std::uint32_t run = 1;
          // The picker answers each group's one-instance test as a bit of 32.
          while (run < 32 && g + run < end && wholePick(g + run)) ++run;
          std::uint32_t oneInstance;
          pickWholeGroup(&hot.groups[g], steps + g, run, prims + p, out + picked, oneInstance);
          picked += run * kLanes;
          for (std::uint32_t k = 0; k < run; ++k) {
            const cParticleHotChunk::Group& group = hot.groups[g + k];
            // Mostly the group's particles all come from one instance.
            if (oneInstance >> k & 1) {
              runs.add(group.instance[0], std::int32_t(kLanes));
            } else {
              for (std::uint32_t l = 0; l < kLanes; ++l) runs.add(group.instance[l]);
            }
            if (kept != p) std::copy_n(prims + p, kLanes, prims + kept);
            kept += kLanes;
            p += kLanes;
          }
          i += run * kLanes - 1;
          continue;
        }
        const cParticleHotChunk::Group& group = hot.groups[g];
        for (std::uint32_t l = 0; l < kLanes; ++l) {
          const auto& record = *static_cast<const cEftParticlePrim*>(prims[p + l]);
          runs.add(group.instance[l]);
          const cParticleHotLook look = group.look(l);
          if (const std::uint8_t alpha = shared.laneAlphas ? step.alphas[l] : SlotAlpha(look))
            out[picked++] = DrawnEntry(record, look, alpha, window);
        }
        if (kept != p) std::copy_n(prims + p, kLanes, prims + kept);
        kept += kLanes;
        p += kLanes;
        i += kLanes - 1;
        continue;
      }
      // A group whose states the lanes stepped all, between holes or with some retiring (the oldest
      // groups, mostly): its entries from the whole-group pick over all eight places, then those of the
      // states that draw taken in place order, as the walk a state at a time below takes them.
      if (kPicks && shared.laneAlphas && i % kLanes == 0 && places - i >= kLanes) {
        const std::uint32_t g = i / kLanes;
        const std::uint32_t live = 0xFFu & ~std::uint32_t(holes[g]);
        if (step.stepped == live && live != 0) {
          cEftPrimBase* records[kLanes];
          for (std::uint32_t l = 0; l < kLanes; ++l) records[l] = live >> l & 1 ? prims[p++] : nullptr;
          cDrawnParticle rows[kLanes];
          std::uint32_t oneInstance;
          pickWholeGroup(&hot.groups[g], &step, 1, records, rows, oneInstance);
          for (std::uint32_t l = 0; l < kLanes; ++l) {
            if (step.alphas[l] != 0) out[picked++] = rows[l];
          }
          for (std::uint32_t lanes = live; lanes != 0; lanes &= lanes - 1) {
            const std::uint32_t l = std::uint32_t(std::countr_zero(lanes));
            auto& record = *static_cast<cEftParticlePrim*>(records[l]);
            if (step.inUse >> l & 1) {
              runs.add(hot.groups[g].instance[l]);
              prims[kept++] = &record;
            } else {
              Retire(record, i + l);
            }
          }
          i += kLanes - 1;
          continue;
        }
      }
      if (hole(i)) continue;
      auto& record = *static_cast<cEftParticlePrim*>(prims[p++]);
      const cParticleHotLook look = hot.look(i);
      if constexpr (kPicks) {
        const std::uint8_t alpha =
            stepped(i) && shared.laneAlphas ? steps[i / kLanes].alphas[i % kLanes] : SlotAlpha(look);
        if (alpha != 0) out[picked++] = DrawnEntry(record, look, alpha, window);
      }
      if (inUse(i)) {
        runs.add(hot.instance(i));
        prims[kept++] = &record;
      } else {
        Retire(record, i);
      }
    }
  };
  // One pass: the walk follows the step a span behind, while the span's lines are still in the nearest
  // cache and the records of its retiring particles have had a span's steps to come in. Two passes over
  // the block (a step of it all, then the walk) queued the walk's fetches behind the step's.
  constexpr std::uint32_t kSpan = 4;
  // Each lambda has one call, inlined: its counts then stay in registers, where a call of its own kept
  // them in the frame behind a pointer.
  std::uint32_t walked = 0;
  for (std::uint32_t g = 0;; g += kSpan) {
    const bool last = g >= groups;
    if (!last) {
      stepGroups(g, std::min(groups, g + kSpan));
    } else if (next && !shared.lanes) {
      // Without the lanes nothing fetched the next range's first groups yet.
      const char* first = reinterpret_cast<const char*>(nextChunk);
      for (std::size_t at = 0; at < cParticleHotChunk::kGroupsAhead * sizeof(cParticleHotChunk::Group);
           at += 64)
        __builtin_prefetch(first + at, 1);
    }
    if (g >= kSpan || last) walkGroups(walked, std::min(g, groups)), walked = g;
    if (last) break;
  }
  assert(p == count);
  if constexpr (kPicks) owner.drawn.setRange(job, picked, false);
  block.live = kept;
  runs.flush();
  return {kept, gone};
}

// --- the emitter ---

tEftParticle::tEftParticle(const cEftParam& block, cEftGroup* owner)
    : tEftEmitBase(block, owner, &cEftParticlePrim::UpdateRun, &cEftParticlePrim::UpdateAndSortRun),
      particleParam(cEftParticleParam::Of(block)),
      widthCurve(particleParam.widthCurve),
      heightCurve(particleParam.heightCurve),
      colorCurve(particleParam.colorCurve),
      shapeObject(MakeParticleGeometry(particleParam.shape(), this)),
      poolCount(std::min(EmitPart(block).poolSize, cEftParticleParam::kMaxPool)) {
  // A block that skipped the load checks still draws no more than the index buffers hold.
  while (!freeSlots.empty() && freeSlots.back() >= poolCount) freeSlots.pop_back();
  // The records (a whole number of lines each) start where the fields of a frame's step (instance to
  // height) begin a line, so a step reads two lines a particle.
  static_assert(sizeof(cEftParticlePrim) % 64 == 0);
  const std::uint16_t lead = HotLead();
  const std::size_t bytes = PoolBytes(poolCount, lead);
  void* storage = bytes >= vemra::platform::kHugePageBytes
                      ? vemra::platform::AllocateHugePages(bytes)
                      : std::aligned_alloc(64, std::max<std::size_t>(1, (bytes + 63) / 64) * 64);
  if (!storage) throw std::bad_alloc();
  auto* records = reinterpret_cast<cEftParticlePrim*>(static_cast<char*>(storage) + lead);
  for (std::uint16_t i = 0; i < poolCount; ++i) new (records + i) cEftParticlePrim();
  pool = std::unique_ptr<cEftParticlePrim[], PoolDeleter>(records, PoolDeleter{poolCount, lead});
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    pool[i].index = i;
    pool[i].bind(this, block);
  }
  vertexCount = std::uint32_t(poolCount) * VerticesPerParticle(particleParam.primType());
}

void tEftParticle::PoolDeleter::operator()(cEftParticlePrim* records) const {
  for (std::uint16_t i = count; i > 0; --i) records[i - 1].~cEftParticlePrim();
  void* storage = reinterpret_cast<char*>(records) - lead;
  if (PoolBytes(count, lead) >= vemra::platform::kHugePageBytes)
    return vemra::platform::FreeHugePages(storage);
  std::free(storage);
}

bool tEftParticle::isLocal() const {
  return (particleParam.particleFlags & kPtclLocal) && group && group->attachment.hasParent();
}

void tEftParticle::update() {
  launchSet_.ready = false;
  emittedThisFrame = 0;
  drawnFresh_ = false;
  writtenAhead_.valid = false;
  tEftEmitBase::update();
}

void tEftParticle::planStep() {
  const cEftParticleParam& p = particleParam;
  const float d = getDelta();
  const bool spins = ParticlesMaySpin(p);
  // AdvanceSlot leaves slots without a texture as they are.
  for (int i = 0; i < 3; ++i) {
    const cEftTexSlotParam& slot = p.common.slots[i];
    stepPicks_.slotMoves[i] = slot.textureId >= 3 && !(std::isfinite(d) && SlotStepKeeps(slot));
  }
  // A step that moves a slot, a spin or a pulse track changes what the launches wrote alike.
  bool keepsLaunchParts = !spins && !TracksPulse(p);
  for (const bool moves : stepPicks_.slotMoves) keepsLaunchParts = keepsLaunchParts && !moves;
  if (!keepsLaunchParts) forgetLaunchParts();
  // Slot 0 keeps the block's start for every particle when it scrolls from a start that is not random
  // (magnitude below 1) and its step leaves it as it is, or it has no texture to step.
  const cEftTexSlotParam& slot = p.common.slots[0];
  const bool fixedWindow = slot.animMode == cTexAnm::kScroll && std::fabs(slot.u) < 1.0f &&
                           std::fabs(slot.v) < 1.0f && !stepPicks_.slotMoves[0];
  stepPicks_.picks = !spins && fixedWindow;
  // The window SlotRect answers for the slot's state (u + 0 and v + 0 as there).
  stepPicks_.window[0] = slot.u + 0.0f;
  stepPicks_.window[1] = slot.u + slot.uScale;
  stepPicks_.window[2] = slot.v + 0.0f;
  stepPicks_.window[3] = slot.v + slot.vScale;
  // The jobs only read it; a pool without particles has none.
  if (poolCount == 0) return;
  if (stepShared_)
    *stepShared_ = cParticleStep(pool[0]);
  else
    stepShared_ = std::make_shared<cParticleStep>(pool[0]);
}

void tEftParticle::gatherHot(std::size_t from) {
  const bool hueJitters = particleParam.hueJitter != 0, pulses = TracksPulse(particleParam);
  const bool wanders = (particleParam.particleFlags & kPtclWander) != 0;
  for (std::size_t i = from; i < live.size(); ++i) {
    if (hotBlocks_.empty() || hotBlocks_.back().count == kPrimsPerJob) {
      std::uint32_t chunk;
      if (!freeChunks_.empty()) {
        chunk = freeChunks_.back();
        freeChunks_.pop_back();
      } else {
        chunk = std::uint32_t(hot_.size());
        hot_.emplace_back();
        const std::size_t places = hot_.size() * kPrimsPerJob;
        if (hueJitters) hotColors_.resize(places * 3);
        if (pulses) hotPulses_.resize(places);
        if (wanders) hotWanders_.resize(places);
      }
      hotBlocks_.push_back({chunk, 0, 0});
    }
    cHotBlock& block = hotBlocks_.back();
    const auto& record = *static_cast<const cEftParticlePrim*>(live[i]);
    if (hueJitters) {
      std::uint32_t* colors = hotColors(block.chunk) + 3 * block.count;
      colors[0] = record.colorStart, colors[1] = record.colorMid, colors[2] = record.colorEnd;
    }
    if (pulses) hotPulses(block.chunk)[block.count] = record.pulse;
    if (wanders) hotWanders(block.chunk)[block.count] = {record.wanderTarget, record.wanderTimer};
    hotChunk(block.chunk).gather(block.count++, record);
    ++block.live;
  }
}

void tEftParticle::packHotBlock(cHotBlock& block) {
  cParticleHotChunk& hot = hotChunk(block.chunk);
  std::uint32_t to = 0;
  for (std::uint32_t k = 0; k < block.count; ++k) {
    if (hot.groups[k / cParticleHotChunk::kLanes].phase[k % cParticleHotChunk::kLanes] == cEftPrimBase::kIdle)
      continue;
    if (to != k) {
      hot.move(to, k);
      if (!hotColors_.empty())
        std::copy_n(hotColors(block.chunk) + 3 * k, 3, hotColors(block.chunk) + 3 * to);
      if (!hotPulses_.empty()) hotPulses(block.chunk)[to] = hotPulses(block.chunk)[k];
      if (!hotWanders_.empty()) hotWanders(block.chunk)[to] = hotWanders(block.chunk)[k];
    }
    ++to;
  }
  block.count = to;
}

void tEftParticle::joinHotBlocks() {
  std::size_t out = 0;
  for (std::size_t b = 0; b < hotBlocks_.size(); ++b) {
    cHotBlock block = hotBlocks_[b];
    if (block.live == 0) {
      freeChunks_.push_back(block.chunk);
      continue;
    }
    // Holes cost the step a lane each: a block at most half live is packed.
    if (2 * block.live <= block.count) packHotBlock(block);
    if (out != 0 && hotBlocks_[out - 1].count + block.count <= kPrimsPerJob) {
      cHotBlock& into = hotBlocks_[out - 1];
      hotChunk(into.chunk).copy(into.count, hotChunk(block.chunk), 0, block.count);
      if (!hotColors_.empty())
        std::copy_n(hotColors(block.chunk), 3 * block.count, hotColors(into.chunk) + 3 * into.count);
      if (!hotPulses_.empty())
        std::copy_n(hotPulses(block.chunk), block.count, hotPulses(into.chunk) + into.count);
      if (!hotWanders_.empty())
        std::copy_n(hotWanders(block.chunk), block.count, hotWanders(into.chunk) + into.count);
      into.count += block.count;
      into.live += block.live;
      freeChunks_.push_back(block.chunk);
    } else {
      hotBlocks_[out++] = block;
    }
  }
  hotBlocks_.resize(out);
}

void tEftParticle::syncRecords() const {
  if (!hotOwns_) return;
  std::size_t i = 0;
  for (const cHotBlock& block : hotBlocks_) {
    const std::size_t first = std::size_t(block.chunk) * kPrimsPerJob;
    for (std::uint32_t k = 0; k < block.count; ++k) {
      if (hot_[block.chunk].look(k).phase == cEftPrimBase::kIdle) continue;
      auto& record = *static_cast<cEftParticlePrim*>(live[i++]);
      hot_[block.chunk].get(k).store(record);
      if (!hotPulses_.empty()) record.pulse = hotPulses_[first + k];
      if (!hotWanders_.empty())
        record.wanderTarget = hotWanders_[first + k].target,
        record.wanderTimer = hotWanders_[first + k].timer;
    }
  }
}

void tEftParticle::releaseRecords() {
  syncRecords();
  forgetLaunchParts();  // the caller may change records
  hotOwns_ = false;
  hot_.clear();
  hotColors_.clear();
  hotPulses_.clear();
  hotWanders_.clear();
  hotBlocks_.clear();
  freeChunks_.clear();
}

// As the writer decides, for the path the draw will most likely take.
bool tEftParticle::drawsFromPicked() const {
  const DrawPath path = choosePath();
  return cParticleWriter::WritesFromEntries(particleParam, isLocal()) &&
         (path == DrawPath::kUntextured || path == DrawPath::kTextured);
}

void tEftParticle::updateSequential() {
  drawnFresh_ = false;
  writtenAhead_.valid = false;
  planStep();
  // The first frame that may step the hot states takes them up from the records; one that may not
  // hands them back.
  const bool hot = stepShared_ && stepShared_->hotFits && !isIdle();
  if (hot && !hotOwns_) {
    gatherHot(0);
    hotOwns_ = true;
  } else if (!hot && hotOwns_) {
    releaseRecords();
  }
  if (stepShared_) stepShared_->hot = hotOwns_;
  hotStepped_ = hotOwns_ && !live.empty();  // hotOwns_ only while not idle
  if (hotStepped_) {
    // A job a block: the drawn list has a range of kPrimsPerJob places for each.
    for (const cHotBlock& block : hotBlocks_) rangeLengths_.push_back(block.live);
    drawn.prepare(std::uint32_t(hotBlocks_.size()) * kPrimsPerJob, kPrimsPerJob);
  } else {
    drawn.prepare(std::uint32_t(live.size()), kPrimsPerJob);
  }
  tEftEmitBase::updateSequential();
}

void tEftParticle::finishSequential() {
  if (hotStepped_) {
    joinHotBlocks();
    hotStepped_ = false;
  }
  tEftEmitBase::finishSequential();
  drawn.join();
  drawnFresh_ = true;
  if (isIdle()) return;
  if (sEffect* effect = sEffect::Instance())
    effect->particleCount.fetch_add(std::uint32_t(live.size()), std::memory_order_relaxed);
}

void tEftParticle::stop() {
  drawnFresh_ = false;
  writtenAhead_.valid = false;
  releaseRecords();
  tEftEmitBase::stop();
}

std::int32_t tEftParticle::emissionLife() const {
  if (emitDuration < 0) return -1;
  return emitDuration + particleParam.fadeInMax + particleParam.keepMax + particleParam.fadeOutMax;
}

bool tEftParticle::emit(cEftInsBase* instance) {
  if (!tEftEmitBase::emit(instance)) return false;
  const std::size_t before = live.size();
  if (shapeObject && launchParticles(instance) > 0) emittedThisFrame = 1;
  if (hotOwns_) gatherHot(before);
  return true;
}

std::unique_ptr<cEftInsBase> tEftParticle::newInstance(cEftGroup* target) {
  return std::make_unique<cEftParticleIns>(this, target);
}

void tEftParticle::postUpdate() {
  const sEffect* effect = sEffect::Instance();
  sPrim* prims = sPrim::Instance();
  if (effect && effect->debugEmitters && prims) {
    for (const auto& instance : instances) {
      if (shapeObject) shapeObject->drawDebug(emittedThisFrame ? 0xFFFFFF00u : 0xFF0000FFu, instance->matrix);
      cPrimPivot pivot;
      pivot.matrix = instance->matrix;
      pivot.size = 30.0f;
      prims->addPivot(pivot);
    }
  }
  tEftEmitBase::postUpdate();
}

// --- the kind ---

cEftParticleParam ParticleDefaults() {
  cEftParticleParam block;
  block.common.size = cEftParticleParam::kSize;
  block.common.kind = kEftParticle;
  block.common.fadeIn = 0;
  block.common.keep = 0;
  block.emit.poolSize = 16;
  block.emit.emitDuration = 60;
  block.emit.emitCount = 1;
  block.emit.intervalMin = 4;
  block.emit.intervalMax = 4;
  block.emit.shared = 0;
  block.emit.cullRadius = -1.0f;
  return block;
}

void RegisterParticleKind() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    cEftKindInfo& info = EffectKindEntry(kEftParticle);
    const cEftParticleParam defaults = ParticleDefaults();
    info.defaults.assign(reinterpret_cast<const std::uint8_t*>(&defaults),
                         reinterpret_cast<const std::uint8_t*>(&defaults) + sizeof defaults);
    info.factory = &MakeEftTask<tEftParticle>;
    info.checks.push_back(&CheckParticlePool);
    info.sharedBuffers = &ParticleSharedBuffers;
  });
}

}  // namespace Ov
