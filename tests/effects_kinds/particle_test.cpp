#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/particle/particle_vertices.h"
#include "effects/runtime/collision/collision_shape.h"
#include "test_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
using Ov::cEftParticlePrim;
using Ov::tEftParticle;
using Ov::Vec3;

// The engine with the real PARTICLE kind in place of the stand-in emitter.
class Particles : public effects_test::EffectEngine {
 protected:
  void SetUp() override {
    Ov::RegisterEffectKinds();
    Ov::RegisterParticleKind();
    const Ov::EftTaskFactory real = Ov::EffectKindEntry(Ov::kEftParticle).factory;
    EffectEngine::SetUp();
    Ov::EffectKindEntry(Ov::kEftParticle).factory = real;
  }

  // One particle element whose particles fly along +x at no speed unless a test says otherwise.
  static as::FieldBlock Element() {
    return as::EffectElement(Ov::kEftParticle)
        .Set<std::uint8_t>(eft::kShapeAndDirection, 0x00)  // point, along the frame's x axis
        .Set<float>(eft::kSpeedFrom, 0.0f);
  }
  tEftParticle* Play(const as::FieldBlock& element) {
    as::EffectDefinition definition;
    definition.elements = {element};
    chains_.push_back(Load(definition));
    Ov::cEftGroup* group = effect_->req(*chains_.back(), {});
    EXPECT_NE(group, nullptr);
    return group ? static_cast<tEftParticle*>(group->tasks.at(0)) : nullptr;
  }
  static cEftParticlePrim& First(tEftParticle* emitter) {
    return *static_cast<cEftParticlePrim*>(emitter->live.at(0));
  }
  // A block with one particle of `life` frames (all keep), launched in the first frame.
  static as::FieldBlock OneParticle(std::int16_t life) {
    return Element()
        .Set<std::int16_t>(eft::kEmitDuration, 0)
        .Set<std::int16_t>(eft::kKeepMin, life)
        .Set<std::int16_t>(eft::kKeepMin + 2, life)
        .Set<std::int16_t>(eft::kFadeOutMin, 0)
        .Set<std::int16_t>(eft::kFadeOutMin + 2, 0);
  }

  // Frames until the particle's time reaches t; a step's sizes and colour are those of its start time,
  // so afterwards they belong to time t - 1.
  // The tests read and write the records between frames: each frame ends with the emitters handing
  // them back their state.
  void Frame() {
    EffectEngine::Frame();
    for (Ov::cEftGroup* group : effect_->groups) {
      for (Ov::tEftBase* task : group->tasks) {
        if (auto* emitter = dynamic_cast<tEftParticle*>(task)) emitter->releaseRecords();
      }
    }
  }
  void RunTo(const cEftParticlePrim& p, float t) {
    for (int guard = 0; p.time < t && guard < 1000; ++guard) Frame();
  }

  std::vector<std::unique_ptr<Ov::cEftResChain>> chains_;
};

TEST_F(Particles, ThreeEveryFourFramesUntilThePoolRunsDry) {
  tEftParticle* emitter = Play(Element()
                                   .Set<std::uint8_t>(eft::kEmitCount, 3)
                                   .Set<std::int16_t>(eft::kFadeInMin, 2)
                                   .Set<std::int16_t>(eft::kFadeInMin + 2, 5)
                                   .Set<std::int16_t>(eft::kKeepMin, 40)
                                   .Set<std::int16_t>(eft::kKeepMin + 2, 50));
  std::vector<std::size_t> live;
  for (int frame = 0; frame < 24; ++frame) {
    Frame();
    live.push_back(emitter->live.size());
  }
  // The first emission at once, then one each time the clock reaches a multiple of 4.
  const std::vector<std::size_t> expected = {3,  3,  3,  6,  6,  6,  6,  9,  9,  9,  9,  12,
                                             12, 12, 12, 15, 15, 15, 15, 16, 16, 16, 16, 16};
  EXPECT_EQ(live, expected);
  for (const Ov::cEftPrimBase* prim : emitter->live) {
    EXPECT_GE(prim->fadeIn, 2);
    EXPECT_LE(prim->fadeIn, 5);
    EXPECT_GE(prim->keep, 40);
    EXPECT_LE(prim->keep, 50);
    EXPECT_EQ(prim->total, prim->fadeIn + prim->keep + prim->fadeOut);
  }
  EXPECT_EQ(effect_->particleCount.load(), 16u);
}

TEST_F(Particles, EndlessKeepLastsUntilTheEmitterStops) {
  tEftParticle* emitter = Play(Element()
                                   .Set<std::int16_t>(eft::kEmitDuration, 8)
                                   .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                   .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                   .Set<std::int16_t>(eft::kKeepMin, -1)
                                   .Set<std::int16_t>(eft::kKeepMin + 2, -1)
                                   .Set<std::int16_t>(eft::kFadeOutMin, 5)
                                   .Set<std::int16_t>(eft::kFadeOutMin + 2, 5));
  const std::int32_t id = emitter->group->id;
  for (int frame = 0; frame < 50; ++frame) Frame();
  const std::size_t emitted = emitter->live.size();
  ASSERT_GT(emitted, 5u);
  for (int frame = 0; frame < 50; ++frame) Frame();
  EXPECT_EQ(emitter->live.size(), emitted);
  for (const Ov::cEftPrimBase* prim : emitter->live) EXPECT_EQ(prim->phase, 2);
  effect_->find(id)->stop();
  int frames = 0;
  while (effect_->find(id) && frames < 20) {
    Frame();
    ++frames;
  }
  EXPECT_GE(frames, 5);
  EXPECT_LT(frames, 10);
}

// One particle over its life: each case runs a single particle and samples it at a few ages.
TEST_F(Particles, OneParticleOverItsLife) {
  {  // speed 8 -> 0 over 60 frames, linear: the distance flown is the sum of the speeds
    cEftParticlePrim* p = nullptr;
    tEftParticle* emitter = Play(OneParticle(60)
                                     .Set<float>(eft::kSpeedFrom, 8.0f)
                                     .Set<float>(eft::kSpeedTo, 0.0f)
                                     .Set<std::uint8_t>(eft::kSpeedCurve, 0));
    Frame();
    p = &First(emitter);
    for (int frame = 1; frame < 30; ++frame) Frame();
    EXPECT_NEAR(p->speed.currentValue, 8.0f * (1.0f - 29.0f / 60.0f), 1e-3f);
    EXPECT_NEAR(p->position.x, 8.0f * 30 - 8.0f / 60.0f * (29.0f * 30.0f / 2.0f), 1e-2f);
    for (int frame = 30; frame < 59; ++frame) Frame();
    EXPECT_LT(p->speed.currentValue, 0.3f);
  }
  {  // width 20, 10, 2 with curve 0: 10 at half life, near 2 at the end
    tEftParticle* emitter = Play(OneParticle(60).Set<std::uint8_t>(eft::kWidthCurve, 0));
    Frame();
    cEftParticlePrim& p = First(emitter);
    RunTo(p, 31.0f);
    EXPECT_NEAR(p.width, 10.0f, 1e-3f);
    RunTo(p, 59.0f);
    EXPECT_NEAR(p.width, 10.0f - 8.0f * (2.0f * 58.0f / 60.0f - 1.0f), 1e-3f);
  }
  {  // colorCycle 30: start, mid, end in 15 frames and back in the next 15
    tEftParticle* emitter = Play(OneParticle(100)
                                     .Set<std::uint8_t>(eft::kColorCycle, 30)
                                     .Set<std::uint32_t>(eft::kColorStart, 0xFFFF0000u)
                                     .Set<std::uint32_t>(eft::kColorMid, 0xFF00FF00u)
                                     .Set<std::uint32_t>(eft::kColorEnd, 0xFF0000FFu));
    Frame();
    cEftParticlePrim& p = First(emitter);
    std::vector<std::uint32_t> seen(32);  // by the particle's time at the start of a step
    for (int frame = 0; frame < 31; ++frame) {
      const int t = int(p.time);
      Frame();
      seen.at(t) = p.color;
    }
    EXPECT_EQ(seen[15], 0xFF0000FFu);
    EXPECT_EQ(seen[30], 0xFFFF0000u);
    const Ov::Color out(seen[7]), back(seen[23]);
    EXPECT_EQ(out.b(), 0);  // still between start and mid
    EXPECT_GT(out.g(), 200);
    // The way back mirrors the way out (to the truncation of a byte).
    EXPECT_NEAR(out.r(), back.r(), 1);
    EXPECT_NEAR(out.g(), back.g(), 1);
    EXPECT_NEAR(out.b(), back.b(), 1);
  }
  {  // lift 2, gravity -0.1: up and back down along y
    tEftParticle* emitter = Play(OneParticle(100)
                                     .Set<float>(eft::kLiftMin, 2.0f)
                                     .Set<float>(eft::kLiftMax, 2.0f)
                                     .Set<float>(eft::kGravity, -0.1f));
    Frame();
    cEftParticlePrim& p = First(emitter);
    float y = p.position.y, lift = 1.9f, top = 0.0f;  // the launch frame moved it once
    for (int frame = 0; frame < 40; ++frame) {
      Frame();
      y += lift;
      lift += -0.1f;
      top = std::max(top, p.position.y);
      ASSERT_NEAR(p.position.y, y, 1e-3f) << frame;
    }
    EXPECT_NEAR(top, 21.0f, 1e-3f);
    EXPECT_LT(p.position.y, 3.0f);
  }
  {  // a direction near the x axis takes its side axis from (0, 0, 1)
    tEftParticle* emitter = Play(OneParticle(10));
    Frame();
    const cEftParticlePrim& p = First(emitter);
    EXPECT_EQ(p.direction, Vec3(1, 0, 0));
    EXPECT_NEAR(p.side.y, -1.0f, 1e-6f);
    EXPECT_NEAR(p.side.lengthSq(), 1.0f, 1e-6f);
  }
}

TEST_F(Particles, PulseModes) {
  tEftParticle* steady = Play(OneParticle(60).Set<std::uint8_t>(eft::kPulseMode, 0));
  tEftParticle* flicker = Play(OneParticle(60).Set<std::uint8_t>(eft::kPulseMode, 3));
  Frame();
  int smaller = 0;
  for (int frame = 0; frame < 20; ++frame) {
    Frame();
    const cEftParticlePrim& a = First(steady);
    const cEftParticlePrim& b = First(flicker);
    EXPECT_LE(b.width, a.width);
    EXPECT_LE(b.height, a.height);
    if (b.width < a.width * 0.99f) ++smaller;
    // Without a pulse the size follows the curves alone.
    const float f = Ov::EaseOnce(2, a.total, a.time - 1.0f, Ov::ShapeFromByte(63, 2), 0.0f, 1.0f);
    const float expected = f < 0.5f ? 20.0f + (10.0f - 20.0f) * 2 * f : 10.0f + (2.0f - 10.0f) * (2 * f - 1);
    EXPECT_NEAR(a.width, expected, 1e-3f);
  }
  EXPECT_GT(smaller, 15);
}

// Speed and size on one curve: the speed steps as its own easing, the size follows the particle's time,
// also while an endless keep holds that time and the speed goes on.
TEST_F(Particles, SpeedAndSizeOnOneCurve) {
  for (std::uint8_t curve = 0; curve < 8; ++curve) {
    for (const bool endless : {false, true}) {
      SCOPED_TRACE(testing::Message() << "curve " << int(curve) << (endless ? " endless" : ""));
      tEftParticle* emitter = Play(OneParticle(30)
                                       .Set<std::int16_t>(eft::kFadeInMin, endless ? 10 : 0)
                                       .Set<std::int16_t>(eft::kFadeInMin + 2, endless ? 10 : 0)
                                       .Set<std::int16_t>(eft::kKeepMin, endless ? -1 : 30)
                                       .Set<std::int16_t>(eft::kKeepMin + 2, endless ? -1 : 30)
                                       .Set<std::int16_t>(eft::kFadeOutMin, endless ? 20 : 0)
                                       .Set<std::int16_t>(eft::kFadeOutMin + 2, endless ? 20 : 0)
                                       .Set<float>(eft::kSpeedFrom, 8.0f)
                                       .Set<float>(eft::kSpeedTo, 0.0f)
                                       .Set<std::uint8_t>(eft::kSpeedCurve, curve)
                                       .Set<std::uint8_t>(eft::kWidthCurve, curve));
      Frame();
      const cEftParticlePrim& p = First(emitter);
      const float shape = Ov::ShapeFromByte(63, curve);
      Ov::cEasing<float> speed;
      speed.setTrack(p.total, Ov::cEasingBase::kOnce, curve, shape, 8.0f, 0.0f);
      speed.advance(1.0f);
      for (int frame = 0; frame < 40 && p.inUse(); ++frame) {
        const float time = p.time;
        Frame();
        speed.advance(1.0f);
        EXPECT_EQ(p.speed.currentValue, speed.currentValue) << "frame " << frame;
        const float f = Ov::EaseOnce(curve, p.total, time, shape, 0.0f, 1.0f);
        const float width =
            f < 0.5f ? 20.0f + (10.0f - 20.0f) * (2.0f * f) : 10.0f + (2.0f - 10.0f) * (2.0f * f - 1.0f);
        EXPECT_NEAR(p.width, width, 1e-4f) << "frame " << frame;
      }
      if (endless) EXPECT_EQ(p.time, 10.0f);
    }
  }
}

// Launches that reuse records leave alone what every launch writes alike, while the record still holds
// it. Each block runs twice from the same seed: once as the engine runs, once with the records handed
// back and unstamped after every frame (so that every launch writes the whole record); halfway, code
// outside the emitter overwrites the records' slots, spins and pulse in both. Every record ends up the
// same.
TEST_F(Particles, ReusedRecordsMatchWhollyWrittenLaunches) {
  const as::FieldBlock base = Element()
                                  .Set<std::uint16_t>(eft::kPoolSize, 12)
                                  .Set<std::int16_t>(eft::kEmitDuration, -1)
                                  .Set<std::uint8_t>(eft::kEmitCount, 2)
                                  .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                  .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                  .Set<std::int16_t>(eft::kKeepMin, 3)
                                  .Set<std::int16_t>(eft::kKeepMin + 2, 9)
                                  .Set<std::int16_t>(eft::kFadeOutMin, 0)
                                  .Set<std::int16_t>(eft::kFadeOutMin + 2, 2)
                                  .Set<std::uint8_t>(eft::kShapeAndDirection, 0x30)  // random directions
                                  .Set<float>(eft::kSpeedFrom, 2.0f);
  struct Case {
    const char* name;
    as::FieldBlock block;
  };
  const Case cases[] = {
      {"nothing moves", base},
      {"scrolling texture", as::FieldBlock(base)
                                .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7)
                                .Set<float>(eft::Slot(0) + eft::kUSpeed, 0.25f)},
      {"cell animation", as::FieldBlock(base)
                             .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7)
                             .Set<std::uint8_t>(eft::Slot(0) + eft::kAnimMode, 2)
                             .Set<std::uint8_t>(eft::Slot(0) + eft::kColumns, 2)
                             .Set<std::uint8_t>(eft::Slot(0) + eft::kRows, 2)
                             .Set<std::uint8_t>(eft::Slot(0) + eft::kFramesPerCell, 1)},
      {"pulse",
       as::FieldBlock(base).Set<std::uint8_t>(eft::kPulseMode, 1).Set<std::uint8_t>(eft::kPulseFrames, 4)},
      {"spin", as::FieldBlock(base).Set<std::int16_t>(eft::kSpinX + 2, 90)},
      {"random slot start", as::FieldBlock(base).Set<float>(eft::Slot(1) + eft::kU, 1.0f)},
  };
  // Every field of every record, bit for bit.
  const auto snapshot = [](tEftParticle& emitter) {
    emitter.releaseRecords();
    std::vector<std::uint32_t> bits;
    const auto put = [&bits](auto value) {
      static_assert(sizeof value <= sizeof(std::uint32_t));
      std::uint32_t word = 0;
      std::memcpy(&word, &value, sizeof value);
      bits.push_back(word);
    };
    const auto track = [&put](const Ov::cEasingBase& t, float current, float from, float to) {
      put(t.loop), put(t.mode), put(t.curveParam), put(t.elapsed), put(t.duration);
      put(current), put(from), put(to);
    };
    for (std::uint16_t i = 0; i < emitter.poolCount; ++i) {
      const cEftParticlePrim& r = emitter.pool[i];
      for (const Ov::cEftTexSlotState& slot : r.slots) {
        const Ov::cTexAnm& a = slot.anim;
        put(slot.u), put(slot.v), put(a.mode), put(a.originU), put(a.originV), put(a.cellWidth);
        put(a.cellHeight), put(a.columns), put(a.rows), put(a.framesPerCell), put(a.currentCell);
        put(a.nextCell), put(a.previousCell), put(a.stepAccumulator);
        track(slot.threshold, slot.threshold.currentValue, slot.threshold.fromValue, slot.threshold.toValue);
      }
      for (const Ov::cParticleTrack& t : {r.speed, r.spin[0], r.spin[1], r.spin[2], r.pulse})
        track(t, t.currentValue, t.fromValue, t.toValue);
      put(r.phase), put(r.time), put(r.age), put(r.fade), put(r.fadeIn), put(r.keep), put(r.fadeOut);
      put(r.total), put(r.lift), put(r.color), put(r.width), put(r.height), put(r.colorStart);
      put(r.colorMid), put(r.colorEnd);
      for (const Vec3& v : {r.position, r.direction, r.side}) put(v.x), put(v.y), put(v.z);
    }
    return bits;
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> runs[2];
    for (int handBack = 0; handBack < 2; ++handBack) {
      effect_.reset();
      random_.reset();
      random_ = std::make_unique<Ov::cRandomPool>(7, 0, 1);
      effect_ = std::make_unique<Ov::sEffect>(nullptr);
      tEftParticle* emitter = Play(c.block);
      ASSERT_NE(emitter, nullptr) << c.name;
      for (int frame = 0; frame < 40; ++frame) {
        EffectEngine::Frame();
        if (handBack) {
          emitter->releaseRecords();
          for (std::uint16_t i = 0; i < emitter->poolCount; ++i) emitter->pool[i].launchStamp = 0;
        }
        if (frame == 20) {
          emitter->releaseRecords();
          for (std::uint16_t i = 0; i < emitter->poolCount; ++i) {
            cEftParticlePrim& r = emitter->pool[i];
            r.slots[0].u = 5.0f, r.slots[2].anim.currentCell = 3;
            r.spin[1].currentValue = 7.0f, r.pulse.toValue = 2.0f;
          }
        }
      }
      runs[handBack] = snapshot(*emitter);
      EXPECT_GT(emitter->live.size(), 8u) << c.name;
    }
    EXPECT_EQ(runs[0], runs[1]) << c.name;
  }
}

// The particle's plain tracks must step exactly as the easing they stand in for, on every curve and loop.
TEST(ParticleTrack, StepsAsTheEasing) {
  const struct {
    std::uint8_t loop, curve;
    float duration, shape, from, to;
  } cases[] = {
      {Ov::cEasingBase::kOnce, 0, 60.0f, 2.0f, 8.0f, 0.0f},
      {Ov::cEasingBase::kOnce, 2, 45.0f, 1.7f, -3.0f, 5.0f},
      {Ov::cEasingBase::kOnce, 1, 30.0f, 3.0f, 1.0f, 2.0f},
      {Ov::cEasingBase::kOnce, 3, 50.0f, 0.5f, 0.0f, 90.0f},
      {Ov::cEasingBase::kOnce, 7, 40.0f, 0.0f, 0.0f, 1.0f},
      {Ov::cEasingBase::kRepeat, 0, 7.0f, 2.0f, 0.0f, 1.0f},
      {Ov::cEasingBase::kBackAndForth, 0, 7.0f, 2.0f, 0.0f, 1.0f},
      {Ov::cEasingBase::kBackAndForth, 5, 9.0f, 1.0f, 2.0f, -2.0f},
      {Ov::cEasingBase::kOnce, 2, 0.0f, 2.0f, 4.0f, 1.0f},
      {Ov::cEasingBase::kOnce, 0, 20.0f, 2.0f, 3.0f, 3.0f},
  };
  for (const auto& c : cases) {
    Ov::cEasing<float> easing;
    Ov::cParticleTrack track;
    easing.setTrack(c.duration, c.loop, c.curve, c.shape, c.from, c.to);
    track.setTrack(c.duration, c.loop, c.curve, c.shape, c.from, c.to);
    for (int step = 0; step < 100; ++step) {
      const float dt = step % 3 == 0 ? 0.5f : 1.0f;
      easing.advance(dt);
      track.advance(dt);
      ASSERT_EQ(track.currentValue, easing.currentValue)
          << int(c.curve) << " loop " << int(c.loop) << " step " << step;
      ASSERT_EQ(track.fromValue, easing.fromValue);
      ASSERT_EQ(track.loop, easing.loop);
    }
  }
}

// A collision sphere the group owns among its attached objects.
struct AttachedSphere : Ov::Object, Ov::cCollisionSphere {
  AttachedSphere(float radius, Vec3 at) : cCollisionSphere(radius, Ov::cAttachment(at)) {}
};

TEST_F(Particles, ParticlesBounceOffTheGroupsShapes) {
  for (const bool collides : {true, false}) {
    tEftParticle* emitter = Play(OneParticle(40)
                                     .Set<float>(eft::kSpeedFrom, 4.0f)
                                     .Set<float>(eft::kSpeedTo, 4.0f)
                                     .Set<float>(eft::kLiftMin, 1.0f)
                                     .Set<float>(eft::kLiftMax, 1.0f)
                                     .Set<float>(eft::kHeightStart, 1.0f)  // the collision radius
                                     .Set<float>(eft::kHeightStart + 4, 1.0f)
                                     .Set<float>(eft::kHeightStart + 8, 1.0f)
                                     .Set<std::uint32_t>(eft::kParticleFlags, collides ? 0x10 : 0));
    emitter->group->attached.push_back(std::make_unique<AttachedSphere>(10.0f, Vec3(40, 0, 0)));
    Frame();
    const cEftParticlePrim& p = First(emitter);
    int frames = 0;
    for (; frames < 20 && p.direction.x > 0.0f; ++frames) Frame();
    if (collides) {
      ASSERT_LT(frames, 20) << "no bounce";
      EXPECT_GE((p.position - Vec3(40, 0, 0)).length(), 10.0f);  // outside the sphere
      // Thrown back along the contact normal at half the length, the lift cut to three quarters.
      EXPECT_NEAR(p.direction.length(), 0.5f, 1e-3f);
      EXPECT_NEAR(p.lift, 0.75f, 1e-4f);
    } else {
      EXPECT_GT(p.position.x, 60.0f);  // straight through
    }
  }
}

// --- emission shapes ---

class Shapes : public Particles {
 protected:
  // The emitter of a block of `shape` and direction type `type`, full extent, its shape and a particle.
  tEftParticle* Shape(std::uint8_t shape, std::uint8_t type, as::FieldBlock element = Element()) {
    element.Set<std::uint8_t>(eft::kShapeAndDirection, std::uint8_t(shape | (type << 4)))
        .Set<std::uint32_t>(eft::kParticleFlags, 0x4)
        .Set<std::int16_t>(eft::kEmitDuration, 0);
    return Play(element);
  }
  static Vec3 Place(tEftParticle* emitter, cEftParticlePrim& particle) {
    emitter->shapeObject->place(particle, Ov::Matrix::Identity());
    return particle.position;
  }
};

TEST_F(Shapes, PlacesAndDirections) {
  constexpr float kPi = 3.14159265f;
  {  // a circle stepping 30 degrees: twelve places, 30 to 360 degrees round
    tEftParticle* e = Shape(2, 7,
                            Element()
                                .Set<float>(eft::kShapeParams + 4, 50.0f)    // radius
                                .Set<float>(eft::kShapeParams + 16, 30.0f)   // angleStep
                                .Set<float>(eft::kShapeParams + 20, 1.0f));  // squash
    cEftParticlePrim p;
    for (int i = 1; i <= 12; ++i) {
      const Vec3 at = Place(e, p);
      const float theta = 30.0f * i * kPi / 180.0f;
      EXPECT_NEAR(at.x, 50.0f * std::sin(theta), 1e-3f) << i;
      EXPECT_NEAR(at.y, 50.0f * std::cos(theta), 1e-3f) << i;
      EXPECT_NEAR(p.direction.x, std::sin(theta), 1e-4f) << i;  // type 7: outwards
    }
  }
  {  // squash 0.5: an ellipse half as wide as high
    tEftParticle* e = Shape(2, 7,
                            Element()
                                .Set<float>(eft::kShapeParams + 4, 40.0f)
                                .Set<float>(eft::kShapeParams + 16, 17.0f)
                                .Set<float>(eft::kShapeParams + 20, 0.5f));
    cEftParticlePrim p;
    for (int i = 0; i < 10; ++i) {
      const Vec3 at = Place(e, p);
      EXPECT_NEAR((at.x / 20.0f) * (at.x / 20.0f) + (at.y / 40.0f) * (at.y / 40.0f), 1.0f, 1e-4f);
    }
  }
  {  // a line with the full-extent flag starts at +z
    tEftParticle* e = Shape(1, 2, Element().Set<float>(eft::kShapeParams, 25.0f));
    cEftParticlePrim p;
    EXPECT_EQ(Place(e, p), Vec3(0, 0, 25.0f));
    EXPECT_EQ(p.direction, Vec3(0, 0, 1));
  }
  {  // a sphere with type 7 flies outwards
    tEftParticle* e = Shape(3, 7, Element().Set<float>(eft::kShapeParams, 30.0f));
    cEftParticlePrim p;
    for (int i = 0; i < 8; ++i) {
      const Vec3 at = Place(e, p);
      EXPECT_NEAR(at.length(), 30.0f, 1e-3f);
      EXPECT_NEAR(Vec3::dot(p.direction, at * (1.0f / 30.0f)), 1.0f, 1e-5f);
    }
  }
  {  // type 5 below the plane moves up; types 6 and 9 on the axis still get a direction across it
    tEftParticle* e = Shape(3, 5, Element().Set<float>(eft::kShapeParams, 30.0f));
    EXPECT_EQ(e->shapeObject->getParticleWay({3, 1, -5}, Ov::Matrix::Identity()), Vec3(0, 0, 1));
    EXPECT_EQ(e->shapeObject->getParticleWay({3, 1, 5}, Ov::Matrix::Identity()), Vec3(0, 0, -1));
    for (std::uint8_t type : {6, 9}) {
      tEftParticle* onAxis = Shape(0, type);
      cEftParticlePrim p;
      Place(onAxis, p);
      EXPECT_NEAR(p.direction.lengthSq(), 1.0f, 1e-5f);
      EXPECT_NEAR(p.direction.z, 0.0f, 1e-6f);
    }
    tEftParticle* towards = Shape(3, 6, Element().Set<float>(eft::kShapeParams, 30.0f));
    const Vec3 way = towards->shapeObject->getParticleWay({4, 0, 7}, Ov::Matrix::Identity());
    EXPECT_NEAR(way.x, -1.0f, 1e-6f);
  }
  {  // a cone with openMax 0 flies along z
    tEftParticle* e = Shape(5, 7, Element().Set<float>(eft::kShapeParams + 12, 45.0f));
    cEftParticlePrim p;
    for (int i = 0; i < 4; ++i) {
      Place(e, p);
      EXPECT_NEAR(p.direction.z, 1.0f, 1e-6f);
    }
  }
  {  // an invalid direction type flies along x
    tEftParticle* e = Shape(3, 12, Element().Set<float>(eft::kShapeParams, 30.0f));
    cEftParticlePrim p;
    Place(e, p);
    EXPECT_EQ(p.direction, Vec3(1, 0, 0));
  }
  {  // shape codes past 5 make no shape and launch nothing
    tEftParticle* e = Shape(9, 3);
    EXPECT_EQ(e->shapeObject, nullptr);
    Frame();
    Frame();
    EXPECT_TRUE(e->live.empty());
  }
}

// --- vertices ---

class Vertices : public Particles {
 protected:
  static Ov::cEftParticleParam Block(std::uint8_t primAndOrientation, std::uint8_t axisAndAnchorU = 0x10) {
    Ov::cEftParticleParam block = Ov::ParticleDefaults();
    block.primAndOrientation = primAndOrientation;
    block.axisAndAnchorU = axisAndAnchorU;
    return block;
  }
  static void Particle(cEftParticlePrim& p, Vec3 at, float width, float height) {
    p.position = at;
    p.direction = {0, 1, 0};
    p.side = {1, 0, 0};
    p.width = width;
    p.height = height;
    p.color = 0x80FF8040u;
    p.fade = 1.0f;
  }
};

TEST_F(Vertices, QuadLineAndColours) {
  Ov::cParticleView view;
  Vec3 at[4];
  Ov::VertexColor colors[4];
  {  // width 20, height 10, centred, facing the camera: a 40 x 20 rectangle round the particle
    cEftParticlePrim p;
    Particle(p, {100, 50, 0}, 20, 10);
    Ov::ParticleCorners(Block(0x03), view, p, at, colors);
    EXPECT_EQ(at[0], Vec3(80, 60, 0));
    EXPECT_EQ(at[1], Vec3(120, 60, 0));
    EXPECT_EQ(at[2], Vec3(120, 40, 0));
    EXPECT_EQ(at[3], Vec3(80, 40, 0));
    for (const auto& c : colors) EXPECT_EQ(std::memcmp(c.rgba, "\xFF\x80\x40\x80", 4), 0);
  }
  {  // a line stretched along its motion with anchorU 0 runs forwards by twice its width
    cEftParticlePrim p;
    Particle(p, {5, 5, 5}, 7, 1);
    Ov::ParticleCorners(Block(0x11, 0x00), view, p, at, colors);
    EXPECT_EQ(at[0], Vec3(5, 5, 5));
    EXPECT_EQ(at[1], Vec3(5, 19, 5));
  }
  {  // trail fade and tint touch the rear vertices of a quad only
    Ov::cEftParticleParam block = Block(0x03);
    block.particleFlags = Ov::kPtclTrailFade;
    cEftParticlePrim p;
    Particle(p, {}, 5, 5);
    p.fade = 0.5f;
    Ov::ParticleCorners(block, view, p, at, colors);
    EXPECT_EQ(colors[0].rgba[3], 0);
    EXPECT_EQ(colors[3].rgba[3], 0);
    EXPECT_EQ(colors[1].rgba[3], 64);  // 128 x 0.5
  }
}

TEST_F(Vertices, VisibilityAndPaths) {
  tEftParticle* emitter = Play(Element()
                                   .Set<std::uint8_t>(eft::kEmitCount, 4)
                                   .Set<std::int16_t>(eft::kEmitDuration, 0)
                                   .Set<std::int16_t>(eft::kFadeInMin, 10)
                                   .Set<std::int16_t>(eft::kFadeInMin + 2, 10));
  Frame();
  ASSERT_EQ(emitter->live.size(), 4u);
  // After one frame of a ten-frame fade-in, alpha 255 x 0.1 is 25: all drawn. A particle whose
  // alpha x fade truncates to 0 takes no slot; with none left there is nothing to draw.
  EXPECT_EQ(emitter->collectDrawn(), 4u);
  static_cast<cEftParticlePrim*>(emitter->live[1])->fade = 0.003f;
  EXPECT_EQ(emitter->collectDrawn(), 3u);
  for (Ov::cEftPrimBase* prim : emitter->live) prim->fade = 0.0f;
  EXPECT_EQ(emitter->collectDrawn(), 0u);

  using Path = tEftParticle::DrawPath;
  const struct {
    std::uint32_t ids[3];
    std::uint8_t animMode, byte34;
    Path path;
  } cases[] = {
      {{0, 0, 0}, 0, 1, Path::kUntextured}, {{7, 0, 0}, 0, 1, Path::kTextured},
      {{7, 0, 0}, 2, 1, Path::kCellBlend},  {{7, 0, 0}, 2, 0, Path::kTextured},
      {{7, 9, 0}, 2, 1, Path::kMasked},     {{0, 0, 9}, 0, 1, Path::kMasked},
  };
  for (const auto& c : cases) {
    as::FieldBlock element = Element();
    for (int slot = 0; slot < 3; ++slot)
      element.Set<std::uint32_t>(eft::Slot(slot) + eft::kTextureId, c.ids[slot]);
    element.Set<std::uint8_t>(eft::Slot(0) + eft::kAnimMode, c.animMode)
        .Set<std::uint8_t>(eft::Slot(0) + 34, c.byte34);
    EXPECT_EQ(Play(element)->choosePath(), c.path) << c.ids[0] << c.ids[1] << c.ids[2] << int(c.animMode);
  }
}

// Every path lays out position, colour and its texture fields; each prim type writes its own vertex count.
TEST_F(Vertices, PathLayouts) {
  Ov::cEftTexSlotParam scrollScale;
  scrollScale.uScale = 0.25f;
  scrollScale.vScale = 0.5f;
  cEftParticlePrim p;
  Particle(p, {}, 1, 1);
  auto grid = [](Ov::cTexAnm& anim, std::uint8_t mode, std::uint8_t previous, std::uint8_t current,
                 std::uint8_t next) {
    anim.mode = mode;
    anim.columns = 4;
    anim.rows = 2;
    anim.cellWidth = 0.25f;
    anim.cellHeight = 0.5f;
    anim.previousCell = previous;
    anim.currentCell = current;
    anim.nextCell = next;
  };
  // Slot 0 scrolls (0.5, 0.25) by its scale but carries cells 0, 1, 2 for cell blending; slot 1 shows
  // cell 5 (column 1, row 1); slot 2 scrolls with no parameters, so by a whole texture.
  p.slots[0].param = &scrollScale;
  p.slots[0].u = 0.5f;
  p.slots[0].v = 0.25f;
  grid(p.slots[0].anim, Ov::cTexAnm::kScroll, 0, 1, 2);
  p.slots[0].anim.stepAccumulator = 0.75f;
  grid(p.slots[1].anim, Ov::cTexAnm::kLoop, 0, 5, 0);
  p.slots[1].threshold.currentValue = 0.3f;
  using Uv = std::array<float, 2>;
  const std::array<Uv, 4> scrolled = {Uv{0.5f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.5f, 0.75f}};
  const std::array<Uv, 4> cell5 = {Uv{0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.0f}, {0.25f, 1.0f}};
  const std::array<Uv, 4> whole = {Uv{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto cell = [](int c) {  // cells 0 to 2 of row 0
    const float l = 0.25f * float(c), r = l + 0.25f;
    return std::array<Uv, 4>{Uv{l, 0}, {r, 0}, {r, 0.5f}, {l, 0.5f}};
  };
  const Vec3 quad[4] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};

  struct Field {
    std::size_t at;
    std::array<Uv, 4> uv;
  };
  const struct {
    Ov::ParticleUvs uvs;
    std::uint32_t stride;
    std::vector<Field> fields;
    std::size_t scalarAt;  // slot 1's threshold or the cell fraction; 0 for none
    float scalar;
  } paths[] = {
      {Ov::ParticleUvs::kNone, 16, {}, 0, 0},
      {Ov::ParticleUvs::kSlot0, 24, {{16, scrolled}}, 0, 0},
      {Ov::ParticleUvs::kMaskSlots, 44, {{16, scrolled}, {24, cell5}, {36, whole}}, 32, 0.3f},
      {Ov::ParticleUvs::kCells, 44, {{16, cell(0)}, {24, cell(1)}, {32, cell(2)}}, 40, 0.75f},
  };
  auto floatAt = [](const std::uint8_t* bytes, std::size_t at) {
    float f;
    std::memcpy(&f, bytes + at, 4);
    return f;
  };
  const Ov::cParticleView view;
  const cEftParticlePrim* particles[] = {&p};
  for (const auto& path : paths) {
    for (std::uint8_t prim = 0; prim < 4; ++prim) {
      const Ov::cEftParticleParam block = Block(prim);
      const std::uint32_t count = prim + 1u;
      std::vector<std::uint8_t> out(4 * path.stride + 1, 0xCD);
      Ov::cParticleWriter(block, view, path.uvs, path.stride).write(particles, 1, out.data());
      EXPECT_EQ(out[count * path.stride], 0xCD) << int(prim);  // nothing past the particle's vertices
      for (std::uint32_t v = 0; v < count; ++v) {
        const std::uint8_t* vertex = out.data() + v * path.stride;
        const Vec3 at(floatAt(vertex, 0), floatAt(vertex, 4), floatAt(vertex, 8));
        if (prim == Ov::kPtclQuad) EXPECT_EQ(at, quad[v]) << v;
        EXPECT_EQ(std::memcmp(vertex + 12, "\xFF\x80\x40\x80", 4), 0) << int(prim) << v;
        for (const Field& field : path.fields) {
          EXPECT_EQ(floatAt(vertex, field.at), field.uv[v][0]) << field.at << " vertex " << v;
          EXPECT_EQ(floatAt(vertex, field.at + 4), field.uv[v][1]) << field.at << " vertex " << v;
        }
        if (path.scalarAt) EXPECT_EQ(floatAt(vertex, path.scalarAt), path.scalar);
      }
    }
  }
}

// The fields the particle jobs pick write the bytes the records write, for every shape the picked
// fields cover (and where a particle spins, or the path needs more, the records are read).
TEST_F(Vertices, PickedParticlesWriteWhatTheirRecordsWrite) {
  Ov::cEftTexSlotParam scale;
  scale.uScale = 0.5f;
  scale.vScale = 0.25f;
  std::vector<cEftParticlePrim> pool(7);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    cEftParticlePrim& p = pool[i];
    Particle(p, {float(i) * 3.0f, -2.0f * float(i), 0.5f}, 1.0f + float(i), 2.0f + 0.5f * float(i));
    p.phase = 2;
    p.color = 0x80FF8040u + std::uint32_t(i) * 0x01020304u;
    p.fade = 1.0f - 0.1f * float(i);
    p.slots[0].param = &scale;
    p.slots[0].u = 0.125f * float(i);
    p.slots[0].v = 0.25f;
    p.slots[0].anim.mode = Ov::cTexAnm::kScroll;
    // Cells of their own for cell blending, and masks that scroll and show a cell.
    Ov::cTexAnm& cells = p.slots[0].anim;
    cells.columns = 4;
    cells.rows = 2;
    cells.cellWidth = 0.25f;
    cells.cellHeight = 0.5f;
    cells.previousCell = std::uint8_t(i);
    cells.currentCell = std::uint8_t(i + 1);
    cells.nextCell = std::uint8_t((i + 2) % 8);
    cells.stepAccumulator = 0.1f * float(i);
    p.slots[1].param = &scale;
    p.slots[1].u = -0.5f * float(i);
    p.slots[1].threshold.currentValue = 0.2f * float(i);
    p.slots[2].anim = cells;
    p.slots[2].anim.mode = Ov::cTexAnm::kLoop;
  }
  pool[3].fade = 0.0f;  // takes no slot
  Ov::cParticleView view;
  view.cameraWorld = Ov::Matrix::Identity();
  Ov::RotateMatrixDeg(view.cameraWorld, Vec3(20.0f, 35.0f, -10.0f));
  view.cameraWorld.setTranslation({5, 6, 7});
  const struct {
    std::uint8_t primAndOrientation, axisAndAnchorU, anchorV;
    std::uint32_t flags;
    Ov::ParticleUvs uvs;
    std::uint8_t hueShift;
    bool spin;
  } cases[] = {
      {0x03, 0x10, 1, 0, Ov::ParticleUvs::kSlot0, 0, false},
      {0x03, 0x02, 0, Ov::kPtclTrailFade, Ov::ParticleUvs::kSlot0, 0, false},
      {0x23, 0x23, 2, Ov::kPtclTrailTint, Ov::ParticleUvs::kNone, 40, false},
      {0x21, 0x05, 1, 0, Ov::ParticleUvs::kSlot0, 0, false},
      {0x02, 0x14, 0, 0, Ov::ParticleUvs::kNone, 0, false},
      {0x00, 0x10, 1, 0, Ov::ParticleUvs::kSlot0, 0, false},
      // Lines and quads of each anchor, upright or not: written without a branch for each particle.
      {0x03, 0x00, 2, 0, Ov::ParticleUvs::kSlot0, 0, false},
      {0x03, 0x21, 0, 0, Ov::ParticleUvs::kNone, 0, false},
      {0x03, 0x23, 1, 0, Ov::ParticleUvs::kSlot0, 0, false},
      {0x03, 0x14, 0, 0, Ov::ParticleUvs::kSlot0, 0, false},
      {0x03, 0x35, 7, 0, Ov::ParticleUvs::kSlot0, 0, false},  // anchors past 2 centre
      {0x23, 0x02, 2, 0, Ov::ParticleUvs::kSlot0, 0, false},
      {0x23, 0x15, 0, 0, Ov::ParticleUvs::kNone, 0, false},
      {0x01, 0x20, 1, 0, Ov::ParticleUvs::kSlot0, 0, false},
      {0x21, 0x03, 1, 0, Ov::ParticleUvs::kNone, 0, false},
      {0x03, 0x10, 1, 0, Ov::ParticleUvs::kSlot0, 0, true},   // spins: the records
      {0x13, 0x10, 1, 0, Ov::ParticleUvs::kSlot0, 0, false},  // along its motion: the records
      {0x03, 0x10, 1, 0, Ov::ParticleUvs::kMaskSlots, 0, false},
      {0x02, 0x24, 2, 0, Ov::ParticleUvs::kMaskSlots, 0, false},
      {0x23, 0x10, 1, 0, Ov::ParticleUvs::kCells, 0, false},
      {0x01, 0x05, 0, Ov::kPtclTrailTint, Ov::ParticleUvs::kCells, 40, false},
      {0x03, 0x10, 1, 0, Ov::ParticleUvs::kCells, 0, true},   // spins: the records
      {0x13, 0x10, 1, 0, Ov::ParticleUvs::kCells, 0, false},  // along its motion: the records
  };
  for (const auto& c : cases) {
    Ov::cEftParticleParam block = Block(c.primAndOrientation, c.axisAndAnchorU);
    block.anchorVByte = c.anchorV;
    block.particleFlags = c.flags;
    view.hueShift = c.hueShift;
    pool[5].spin[1].currentValue = c.spin ? 30.0f : 0.0f;
    std::vector<Ov::cEftPrimBase*> live;
    for (cEftParticlePrim& p : pool) live.push_back(&p);
    Ov::cDrawnList drawn;
    drawn.collect(live, 3, c.spin, c.uvs);  // three ranges: 0-2, 3-5 (without 3), 6
    ASSERT_EQ(drawn.count(), 6u);
    const std::vector<const cEftParticlePrim*> records = drawn.records();
    const std::uint32_t stride = c.uvs == Ov::ParticleUvs::kNone    ? 16
                                 : c.uvs == Ov::ParticleUvs::kSlot0 ? 24
                                                                    : 44;
    const std::size_t bytes = std::size_t(6) * Ov::ParticleVertexCount(block.primType()) * stride;
    std::vector<std::uint8_t> picked(bytes, 0xCD), fromRecords(bytes, 0xAB);
    const Ov::cParticleWriter writer(block, view, c.uvs, stride);
    for (std::uint32_t r = 0; r < drawn.ranges(); ++r) {
      const std::size_t at =
          std::size_t(drawn.rangeFirst(r)) * Ov::ParticleVertexCount(block.primType()) * stride;
      writer.write(drawn.range(r), drawn.rangeCount(r), picked.data() + at, drawn.rangeSpins(r),
                   drawn.rangeUvs(r));
    }
    writer.write(records.data(), 6, fromRecords.data());
    EXPECT_EQ(picked, fromRecords) << int(c.primAndOrientation) << " " << int(c.axisAndAnchorU);
  }
}

// The particle jobs read the spin only of emitters whose block can spin; a spin from any of the block's
// ends or jitters reaches the vertices.
TEST_F(Vertices, SpinFromTheBlockReachesTheVertices) {
  const struct {
    std::size_t at;  // a spin field's offset, 0 for none
    std::int16_t value;
  } cases[] = {{eft::kSpinX + 2, 90}, {eft::kSpinX + 6, 45}, {eft::kSpinJitter + 4, 30}, {0, 0}};
  for (const auto& c : cases) {
    as::FieldBlock element = Element()
                                 .Set<std::uint8_t>(eft::kEmitCount, 20)
                                 .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                 .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                 .Set<std::int16_t>(eft::kKeepMin, 30)
                                 .Set<std::int16_t>(eft::kKeepMin + 2, 30);
    if (c.at != 0) element.Set<std::int16_t>(c.at, c.value);
    tEftParticle* emitter = Play(element);
    for (int frame = 0; frame < 6; ++frame) Frame();
    const std::uint32_t count = emitter->drawnForDraw();
    ASSERT_GT(count, 0u);
    std::vector<Ov::VertexPositionColor> out(count * 4);
    emitter->writeVertices(reinterpret_cast<std::uint8_t*>(out.data()), sizeof out[0],
                           tEftParticle::DrawPath::kUntextured);
    const Ov::cParticleView view;
    bool spun = false;
    const std::vector<const cEftParticlePrim*> drawn = emitter->drawn.records();
    for (std::uint32_t i = 0; i < count; ++i) {
      for (const auto& axis : drawn[i]->spin) spun = spun || axis.currentValue != 0.0f;
      Vec3 at[4];
      Ov::VertexColor colors[4];
      Ov::ParticleCorners(emitter->particleParam, view, *drawn[i], at, colors);
      for (int v = 0; v < 4; ++v) ASSERT_EQ(out[i * 4 + v].position, at[v]) << c.at << " particle " << i;
    }
    EXPECT_EQ(spun, c.at != 0) << c.at;
    emitter->stop();
  }
}

// Range jobs on the workers write what one thread writes, each particle at its own slot.
TEST_F(Vertices, WritersOnTheWorkersFillDisjointSlots) {
  Ov::sTask::Instance()->setSingleThread(false);
  tEftParticle* emitter = Play(Element()
                                   .Set<std::uint16_t>(eft::kPoolSize, 5000)
                                   .Set<std::uint8_t>(eft::kEmitCount, 250)
                                   .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                   .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                   .Set<std::uint8_t>(eft::kShapeAndDirection, 0x33)
                                   .Set<float>(eft::kShapeParams, 100.0f)
                                   .Set<float>(eft::kSpeedFrom, 3.0f));
  for (int frame = 0; frame < 12; ++frame) Frame();
  const std::uint32_t count = emitter->collectDrawn();
  ASSERT_EQ(count, 3000u);
  constexpr std::uint32_t kStride = sizeof(Ov::VertexPositionColor);
  // One guard vertex past the end shows nobody writes out of bounds.
  std::vector<Ov::VertexPositionColor> out(count * 4 + 1);
  out.back().position = {-1, -2, -3};
  emitter->writeVertices(reinterpret_cast<std::uint8_t*>(out.data()), kStride,
                         tEftParticle::DrawPath::kUntextured);
  EXPECT_EQ(out.back().position, Vec3(-1, -2, -3));
  const Ov::cParticleView view;
  const std::vector<const cEftParticlePrim*> drawn = emitter->drawn.records();
  for (std::uint32_t i = 0; i < count; ++i) {
    Vec3 at[4];
    Ov::VertexColor colors[4];
    Ov::ParticleCorners(emitter->particleParam, view, *drawn[i], at, colors);
    for (int v = 0; v < 4; ++v) ASSERT_EQ(out[i * 4 + v].position, at[v]) << i;
  }
}

}  // namespace
