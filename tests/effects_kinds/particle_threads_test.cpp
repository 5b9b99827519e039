// PARTICLE emitters on a scheduler with three workers: the particle jobs of every emitter of a layer run
// as one batch and sort their own ranges of the live lists; what the emitters hold afterwards is what one
// thread leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/core/timer.h"
#include "test_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

struct ParticleState {
  std::uint16_t index;
  Ov::Vec3 position;
  float width;
  std::uint32_t color;
  float fade;
  bool operator==(const ParticleState&) const = default;
};

struct EmitterState {
  std::vector<ParticleState> live;
  std::vector<std::uint16_t> freeSlots;
  std::vector<std::uint16_t> drawn;
  bool operator==(const EmitterState&) const = default;
};

// Six emitters of up to 1,500 particles; `fixedLives` keeps every draw from the random pool out of the
// result (lives, places and directions fixed per emitter), otherwise lives are drawn. Emitter 1 is
// masked and emitter 2 blends cells; emitters 3 to 5 carry a texture that stands still, one that
// scrolls, and a spin: the jobs pick the drawn particles as they step them only where nothing but the
// record's own fields (no spin, one window) is drawn. Emitter 0 pulses along a track; with drawn lives,
// emitter 3 jitters hue and wanders.
as::Bytes Scene(bool fixedLives) {
  as::EffectDefinition definition;
  for (int i = 0; i < 6; ++i) {
    const auto life = std::int16_t(7 + 5 * i);
    as::FieldBlock element =
        as::EffectElement(Ov::kEftParticle)
            .Set<std::uint16_t>(eft::kPoolSize, 1500)
            .Set<std::uint8_t>(eft::kEmitCount, std::uint8_t(60 + 30 * i))
            .Set<std::uint8_t>(eft::kIntervalMin, 1)
            .Set<std::uint8_t>(eft::kIntervalMax, 1)
            .Set<std::int16_t>(eft::kEmitDuration, -1)
            .Set<std::uint32_t>(eft::kParticleFlags, Ov::kPtclFullExtent)
            .Set<std::uint8_t>(eft::kShapeAndDirection, 0x72)  // a stepping circle, outwards
            .Set<float>(eft::kShapeParams + 4, 40.0f)
            .Set<float>(eft::kShapeParams + 16, 7.0f)
            .Set<float>(eft::kShapeParams + 20, 1.0f)
            .Set<std::int16_t>(eft::kFadeInMin, 2)
            .Set<std::int16_t>(eft::kFadeInMin + 2, 2)
            .Set<std::int16_t>(eft::kKeepMin, fixedLives ? life : 1)
            .Set<std::int16_t>(eft::kKeepMin + 2, life)
            .Set<std::int16_t>(eft::kFadeOutMin, 4)
            .Set<std::int16_t>(eft::kFadeOutMin + 2, 4)
            .Set<float>(eft::kSpeedFrom, 2.0f)
            .Set<float>(eft::kLiftMin, 1.0f)
            .Set<float>(eft::kLiftMax, 1.0f)
            .Set<float>(eft::kGravity, -0.1f);
    if (i >= 3)
      element.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7).Set<float>(eft::Slot(0) + eft::kU, 0.25f);
    if (i == 4) element.Set<float>(eft::Slot(0) + eft::kUSpeed, 0.01f);
    if (i == 0) element.Set<std::uint8_t>(eft::kPulseMode, 1).Set<std::uint8_t>(eft::kPulseFrames, 6);
    // Hue jitter and wander draw from the pool, which the threads order differently.
    if (i == 3 && !fixedLives) {
      element.Set<std::uint8_t>(eft::kHueJitter, 20)
          .Set<std::uint32_t>(eft::kParticleFlags, Ov::kPtclFullExtent | Ov::kPtclWander)
          .Set<std::uint32_t>(eft::kColorStart, 0xFFFF4020u)
          .Set<std::uint32_t>(eft::kColorMid, 0xFF20C040u)
          .Set<std::uint32_t>(eft::kColorEnd, 0x803040FFu);
    }
    if (i == 1) {  // masked: slot 0 stands still, the mask scrolls and its threshold moves
      element.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7)
          .Set<std::uint32_t>(eft::Slot(1) + eft::kTextureId, 8)
          .Set<float>(eft::Slot(1) + eft::kUSpeed, 0.02f)
          .Set<std::int8_t>(eft::Slot(1) + eft::kThresholdFrom, -40)
          .Set<std::int8_t>(eft::Slot(1) + eft::kThresholdTo, 90);
    }
    if (i == 2) {  // cell blending
      element.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 7)
          .Set<std::uint8_t>(eft::Slot(0) + eft::kAnimMode, 2)
          .Set<std::uint8_t>(eft::Slot(0) + eft::kFramesPerCell, 3);
    }
    if (i == 5) element.Set<std::int16_t>(eft::kSpinX + 6 * 2 + 2, 90);  // z from 0 to 90
    definition.elements.push_back(element);
  }
  return as::WriteEffectDefinition(definition);
}

// What a frame must leave in an emitter whose live list was `before` when the frame began; `walk`: the
// picked draw list also against a walk of the records (which hands the records back their state, so
// the frames between walks keep it apart).
void CheckEmitter(Ov::tEftParticle& e, const std::vector<Ov::cEftPrimBase*>& before, bool walk) {
  // The live list: exactly the particles in use, the survivors of the last frame first, in order.
  std::vector<bool> listed(e.poolCount);
  for (const Ov::cEftPrimBase* prim : e.live) {
    ASSERT_TRUE(prim->inUse());
    ASSERT_FALSE(listed[prim->poolIndex()]);
    listed[prim->poolIndex()] = true;
  }
  std::vector<Ov::cEftPrimBase*> survivors;
  for (Ov::cEftPrimBase* prim : before)
    if (prim->inUse()) survivors.push_back(prim);
  ASSERT_GE(e.live.size(), survivors.size());
  ASSERT_TRUE(std::equal(survivors.begin(), survivors.end(), e.live.begin()));
  // Every idle particle has one free slot; the instance counts its own.
  ASSERT_EQ(e.freeSlots.size() + e.live.size(), e.poolCount);
  for (std::uint16_t slot : e.freeSlots) {
    ASSERT_FALSE(listed[slot]);
    listed[slot] = true;
  }
  ASSERT_EQ(e.instances.size(), 1u);
  ASSERT_EQ(e.instances[0]->liveCount.load(), std::int32_t(e.live.size()));
  // The draw list the jobs picked is the one a walk of the pool picks, entry for entry, and one of
  // them spins in both or in neither (the ranges differ: the jobs' cover the list before retiring).
  // So are the texture coordinates beside the entries: slot 0's window, and what the masked and
  // cell-blending paths take.
  struct Picked {
    std::vector<Ov::cDrawnParticle> entries;
    std::vector<float> uvs;
    bool spins = false;
  };
  const Ov::tEftParticle::DrawPath path = e.choosePath();
  const bool carries =
      path == Ov::tEftParticle::DrawPath::kMasked || path == Ov::tEftParticle::DrawPath::kCellBlend;
  auto read = [&e, carries] {
    Picked all;
    for (std::uint32_t r = 0; r < e.drawn.ranges(); ++r) {
      all.entries.insert(all.entries.end(), e.drawn.range(r), e.drawn.range(r) + e.drawn.rangeCount(r));
      all.spins = all.spins || e.drawn.rangeSpins(r);
      const Ov::cDrawnUvs uvs = e.drawn.rangeUvs(r);
      if (e.drawn.rangeCount(r) == 0) continue;
      EXPECT_EQ(uvs.kind != Ov::ParticleUvs::kSlot0, carries) << r;
      for (std::uint32_t i = 0; i < e.drawn.rangeCount(r); ++i)
        all.uvs.insert(all.uvs.end(), uvs.data + i * uvs.step, uvs.data + i * uvs.step + (carries ? 13 : 4));
    }
    return all;
  };
  // And the vertices written from the list the jobs picked are those written from the walk's, slot for
  // slot.
  const Ov::tEftParticle::DrawPath drawPath =
      path == Ov::tEftParticle::DrawPath::kUntextured ? path : Ov::tEftParticle::DrawPath::kTextured;
  const std::uint32_t stride = drawPath == Ov::tEftParticle::DrawPath::kUntextured
                                   ? sizeof(Ov::VertexPositionColor)
                                   : sizeof(Ov::VertexPositionColorUv);
  auto vertices = [&e, drawPath, stride] {
    // A guard byte past the end shows no writer goes beyond the list's slots.
    std::vector<std::uint8_t> bytes(std::size_t(e.drawnVertexCount()) * stride + 1, 0xA5);
    e.writeVertices(bytes.data(), stride, drawPath);
    EXPECT_EQ(bytes.back(), 0xA5);
    return bytes;
  };
  const std::vector<std::uint8_t> pickedVertices = walk ? vertices() : std::vector<std::uint8_t>();
  const Picked picked = read();
  EXPECT_EQ(e.drawnForDraw(), picked.entries.size());
  if (!walk) return;
  e.collectDrawn();
  ASSERT_EQ(vertices(), pickedVertices);
  const Picked walked = read();
  ASSERT_EQ(walked.spins, picked.spins);
  ASSERT_EQ(walked.uvs, picked.uvs);
  ASSERT_EQ(walked.entries.size(), picked.entries.size());
  for (std::size_t k = 0; k < picked.entries.size(); ++k) {
    const Ov::cDrawnParticle &a = picked.entries[k], &b = walked.entries[k];
    ASSERT_EQ(a.record, b.record) << k;
    ASSERT_EQ(std::memcmp(&a.position, &b.position, sizeof a - offsetof(Ov::cDrawnParticle, position)), 0)
        << k;
  }
}

// Runs `frames` frames, checking each (the picked draw list against a walk every `walkEvery` frames),
// and fills `states` with the emitters' state after them.
void RunScene(const as::Bytes& file, bool threads, int frames, std::vector<EmitterState>& states,
              int walkEvery = 4) {
  Ov::RegisterEffectKinds();
  Ov::RegisterParticleKind();
  auto timer = std::make_unique<Ov::sTimer>();
  auto scheduler = std::make_unique<Ov::sTask>(4);
  scheduler->setSingleThread(!threads);
  auto random = std::make_unique<Ov::cRandomPool>(7, 0, 1);
  auto effect = std::make_unique<Ov::sEffect>(nullptr);
  Ov::cEftResChain chain;
  ASSERT_TRUE(chain.load(file.data(), file.size()));
  Ov::cEftGroup* group = effect->req(chain, {});
  ASSERT_NE(group, nullptr);
  std::vector<Ov::tEftParticle*> emitters;
  for (Ov::tEftBase* task : group->tasks) emitters.push_back(static_cast<Ov::tEftParticle*>(task));
  for (int frame = 0; frame < frames && !::testing::Test::HasFailure(); ++frame) {
    std::vector<std::vector<Ov::cEftPrimBase*>> before;
    for (Ov::tEftParticle* e : emitters) before.push_back(e->live);
    effects_test::RunFrame(*effect);
    std::uint32_t total = 0;
    for (std::size_t k = 0; k < emitters.size(); ++k) {
      total += std::uint32_t(emitters[k]->live.size());
      CheckEmitter(*emitters[k], before[k], frame % walkEvery == walkEvery - 1);
    }
    EXPECT_EQ(effect->particleCount.load(), total) << frame;
  }
  for (Ov::tEftParticle* e : emitters) {
    e->releaseRecords();
    EmitterState state;
    for (const Ov::cEftPrimBase* prim : e->live) {
      const auto& p = static_cast<const Ov::cEftParticlePrim&>(*prim);
      state.live.push_back({p.index, p.position, p.width, p.color, p.fade});
    }
    state.freeSlots.assign(e->freeSlots.begin(), e->freeSlots.end());
    for (const Ov::cEftParticlePrim* p : e->drawn.records()) state.drawn.push_back(p->index);
    states.push_back(std::move(state));
  }
  effect.reset();
  random.reset();
  scheduler.reset();
  timer.reset();
}

TEST(ParticleThreads, OneBatchForAllEmittersLeavesWhatOneThreadLeaves) {
  const as::Bytes file = Scene(true);
  std::vector<EmitterState> one, four;
  // Walked only at the end: the particle jobs keep their emitters' state apart from the records over all
  // 40 frames, and the ranges they leave are joined on whichever thread ends last.
  RunScene(file, false, 40, one, 40);
  RunScene(file, true, 40, four, 40);
  ASSERT_EQ(one.size(), 6u);
  for (const EmitterState& state : one) EXPECT_GT(state.live.size(), 100u);
  EXPECT_TRUE(one == four);
}

TEST(ParticleThreads, StateKeptApartForFramesLeavesWhatAFreshTakeLeaves) {
  // Walked every frame, the emitters take their state up from the records afresh each frame; walked
  // at the end only, they keep it apart for 40 frames, packing and joining it as particles retire from
  // anywhere in the lists (drawn lives) and carrying the jittered colours along.
  const as::Bytes file = Scene(false);
  std::vector<EmitterState> fresh, kept;
  RunScene(file, false, 40, fresh, 1);
  RunScene(file, false, 40, kept, 40);
  EXPECT_TRUE(fresh == kept);
}

// Seven emitters of drawn lives, each with what the kept-apart states step eight at a time beside the
// common path or after it: a colour cycle, hue jitter with a colour cycle, a pulse track, random pulses,
// wander, power curves with the width by speed and the height following it, and lift without gravity.
// `onRecords`: every particle carries a spin that stands still (equal ends: it neither moves nor draws from
// the pool), so they step on their records one at a time.
as::Bytes LaneScene(bool onRecords) {
  as::EffectDefinition definition;
  for (int i = 0; i < 7; ++i) {
    as::FieldBlock element = as::EffectElement(Ov::kEftParticle)
                                 .Set<std::uint16_t>(eft::kPoolSize, 1200)
                                 .Set<std::uint8_t>(eft::kEmitCount, 40)
                                 .Set<std::uint8_t>(eft::kIntervalMin, 1)
                                 .Set<std::uint8_t>(eft::kIntervalMax, 1)
                                 .Set<std::int16_t>(eft::kEmitDuration, -1)
                                 .Set<std::int16_t>(eft::kFadeInMin, 0)
                                 .Set<std::int16_t>(eft::kFadeInMin + 2, 5)
                                 .Set<std::int16_t>(eft::kKeepMin, 5)
                                 .Set<std::int16_t>(eft::kKeepMin + 2, 30)
                                 .Set<std::int16_t>(eft::kFadeOutMin, 3)
                                 .Set<std::int16_t>(eft::kFadeOutMin + 2, 9)
                                 .Set<float>(eft::kSpeedFrom, 3.0f)
                                 .Set<float>(eft::kSpeedJitter, 0.3f)
                                 .Set<float>(eft::kLiftMin, 1.0f)
                                 .Set<float>(eft::kLiftMax, 2.0f)
                                 .Set<float>(eft::kGravity, -0.05f)
                                 .Set<std::uint32_t>(eft::kColorStart, 0xFFFF4020u)
                                 .Set<std::uint32_t>(eft::kColorMid, 0xC020C040u)
                                 .Set<std::uint32_t>(eft::kColorEnd, 0x103040FFu);
    for (std::size_t at : {eft::kSpeedCurve, eft::kWidthCurve, eft::kHeightCurve, eft::kColorCurve})
      element.Set<std::uint8_t>(at, std::uint8_t(i == 5 ? 2 : 0));
    // Without the speed jitter every particle launches with the same speed and sizes.
    if (i == 0) element.Set<std::uint8_t>(eft::kColorCycle, 30).Set<float>(eft::kSpeedJitter, 0.0f);
    if (i == 1) element.Set<std::uint8_t>(eft::kHueJitter, 40).Set<std::uint8_t>(eft::kColorCycle, 12);
    if (i == 2) element.Set<std::uint8_t>(eft::kPulseMode, 1).Set<std::uint8_t>(eft::kPulseFrames, 7);
    if (i == 3) element.Set<std::uint8_t>(eft::kPulseMode, 3);
    if (i == 4) element.Set<std::uint32_t>(eft::kParticleFlags, Ov::kPtclWander);
    if (i == 5)
      element.Set<std::uint32_t>(eft::kParticleFlags, Ov::kPtclWidthBySpeed | Ov::kPtclHeightFollowsWidth);
    if (i == 6) element.Set<float>(eft::kGravity, 0.0f).Set<float>(eft::kLiftMin, 0.0f);
    if (onRecords) element.Set<std::int16_t>(eft::kSpinX, 30).Set<std::int16_t>(eft::kSpinX + 2, 30);
    definition.elements.push_back(element);
  }
  return as::WriteEffectDefinition(definition);
}

TEST(ParticleThreads, EightAtATimeLeavesWhatTheRecordStepLeaves) {
  std::vector<EmitterState> lanes, records;
  RunScene(LaneScene(false), false, 60, lanes, 60);
  RunScene(LaneScene(true), false, 60, records, 60);
  ASSERT_EQ(lanes.size(), 7u);
  for (const EmitterState& state : lanes) EXPECT_GT(state.live.size(), 200u);
  for (std::size_t k = 0; k < lanes.size(); ++k) EXPECT_TRUE(lanes[k] == records[k]) << "emitter " << k;
}

TEST(ParticleThreads, DrawnLivesKeepTheListsWhole) {
  // Lives drawn from the pool retire particles from the middle of the live lists too.
  std::vector<EmitterState> states;
  RunScene(Scene(false), true, 40, states);
  RunScene(Scene(false), true, 40, states, 13);
}

}  // namespace
