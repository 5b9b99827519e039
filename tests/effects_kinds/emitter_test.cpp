#include <gtest/gtest.h>

#include <vector>

#include "test_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
using effects_test::EffectEngine;
using effects_test::TrivialEmitter;

struct EmitterSetting {
  std::uint16_t pool = 8;
  std::int16_t duration = 0;
  std::uint8_t count = 1;
  std::uint8_t intervalMin = 1;
  std::uint8_t intervalMax = 1;
  std::int16_t keep = 2;  // of each primitive
  std::uint8_t shared = 0;
};

class Emitters : public EffectEngine {
 protected:
  std::unique_ptr<Ov::cEftResChain> Definition(const EmitterSetting& s) {
    as::EffectDefinition definition;
    definition.elements = {as::EffectElement(kEmitterKind)
                               .Set<std::uint16_t>(eft::kPoolSize, s.pool)
                               .Set<std::int16_t>(eft::kEmitDuration, s.duration)
                               .Set<std::uint8_t>(eft::kEmitCount, s.count)
                               .Set<std::uint8_t>(eft::kIntervalMin, s.intervalMin)
                               .Set<std::uint8_t>(eft::kIntervalMax, s.intervalMax)
                               .Set<std::uint8_t>(eft::kShared, s.shared)
                               .Set<std::int16_t>(eft::kFadeIn, 1)
                               .Set<std::int16_t>(eft::kKeep, s.keep)
                               .Set<std::int16_t>(eft::kFadeOut, 1)};
    return Load(definition);
  }
  static TrivialEmitter* EmitterOf(Ov::cEftGroup* group) {
    return static_cast<TrivialEmitter*>(group->tasks.at(0));
  }
  // Frames until the group is gone (at most `limit`).
  int RunOut(std::int32_t id, int limit = 200) {
    int frames = 0;
    while (effect_->find(id) && frames < limit) {
      Frame();
      ++frames;
    }
    return frames;
  }
};

TEST_F(Emitters, TheScheduleFollowsTheIntervalsDrawnAfterEachEmission) {
  auto chain = Definition({.pool = 64, .duration = 40, .intervalMin = 2, .intervalMax = 4, .keep = 0});
  Ov::cEftGroup* group = effect_->req(*chain, {});
  TrivialEmitter* emitter = EmitterOf(group);
  for (int frame = 0; frame < 30; ++frame) Frame();
  std::vector<int> clocks;
  for (const auto& emission : emitter->emissions) clocks.push_back(emission.clock);

  // The same seed again: the interval drawn by the instance, then one after each emission.
  Ov::cRandomPool replay(7, 0, 1);
  Ov::RandomInt(2, 4);
  std::vector<int> expected = {1};
  while (true) {
    const int interval = Ov::RandomInt(2, 4);
    int next = expected.back() + 1;
    while (next % interval) ++next;
    if (next > 30) break;  // the clock reads 30 after 30 frames
    expected.push_back(next);
  }
  EXPECT_EQ(clocks, expected);
}

TEST_F(Emitters, DurationsPoolsAndCounts) {
  const struct Case {
    const char* what;
    EmitterSetting setting;
    std::size_t emissions;
    std::uint32_t launchedFirst;
  } cases[] = {
      {"duration 0 emits once", {.pool = 8, .duration = 0}, 1, 1},
      {"pool 0 launches nothing", {.pool = 0, .duration = 0}, 1, 0},
      {"count above the pool takes the pool", {.pool = 4, .duration = 0, .count = 10}, 1, 4},
  };
  for (const Case& c : cases) {
    auto chain = Definition(c.setting);
    Ov::cEftGroup* group = effect_->req(*chain, {});
    TrivialEmitter* emitter = EmitterOf(group);
    Frame();
    Frame();
    ASSERT_EQ(emitter->emissions.size(), c.emissions) << c.what;
    EXPECT_EQ(emitter->emissions[0].launched, c.launchedFirst) << c.what;
    EXPECT_LT(RunOut(group->id), 200) << c.what << ": the emitter never ended";
  }
}

TEST_F(Emitters, EndlessEmissionAndEndlessPrimitivesStopTogether) {
  auto chain = Definition({.pool = 100, .duration = -1, .keep = -1});
  Ov::cEftGroup* group = effect_->req(*chain, {});
  TrivialEmitter* emitter = EmitterOf(group);
  for (int frame = 0; frame < 20; ++frame) Frame();
  EXPECT_EQ(emitter->emissions.size(), 20u);
  EXPECT_EQ(emitter->live.size(), 20u);
  group->stop();
  EXPECT_EQ(emitter->phase, Ov::tEftBase::kFadeOut);
  for (const Ov::cEftPrimBase* prim : emitter->live) EXPECT_EQ(prim->phase, 3);
  Frame();
  EXPECT_EQ(emitter->emissions.size(), 20u);
  EXPECT_EQ(emitter->state, Ov::Task::kEnding);  // its primitives faded out in that frame
  EXPECT_LT(RunOut(group->id), 5);
}

TEST_F(Emitters, ASharedEmitterServesALaterRequestUntilItsInstanceIsDone) {
  auto chain = Definition({.pool = 16, .duration = 50, .keep = 3, .shared = 1});
  Ov::cEftGroup* first = effect_->req(*chain, {});
  TrivialEmitter* emitter = EmitterOf(first);
  Frame();
  Ov::cEftGroup* second = effect_->req(*chain, {});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tasks, (std::vector<Ov::tEftBase*>{emitter}));
  EXPECT_EQ(second->parent, first);
  EXPECT_EQ(first->children, (std::vector<Ov::cEftGroup*>{second}));
  EXPECT_EQ(emitter->instances.size(), 2u);
  for (int frame = 0; frame < 3; ++frame) Frame();

  // The second group's instance outlives its emission; once its primitives are gone it leaves, and
  // the group empties.
  emitter->instances[1]->age = 100.0f;
  const std::int32_t secondId = second->id;
  EXPECT_LT(RunOut(secondId, 20), 20);
  EXPECT_TRUE(first->children.empty());
  EXPECT_EQ(effect_->find(first->id), first);
  EXPECT_EQ(emitter->instances.size(), 1u);
  EXPECT_EQ(emitter->state, Ov::Task::kRunning);
}

TEST_F(Emitters, ADoneEmitterIsNotShared) {
  auto chain = Definition({.pool = 4, .duration = -1, .shared = 1});
  Ov::cEftGroup* first = effect_->req(*chain, {});
  Frame();
  EmitterOf(first)->phase = Ov::tEftBase::kDone;
  Ov::cEftGroup* second = effect_->req(*chain, {});
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->tasks.at(0), first->tasks.at(0));
  EXPECT_EQ(second->parent, nullptr);
}

// Either group's kill ends the emitter both list; whichever goes first, neither keeps a freed task.
TEST_F(Emitters, KillingEitherOfTwoGroupsOfASharedEmitter) {
  for (int killed = 0; killed < 2; ++killed) {
    auto chain = Definition({.pool = 16, .duration = -1, .keep = -1, .shared = 1});
    Ov::cEftGroup* groups[2] = {effect_->req(*chain, {}), nullptr};
    Frame();
    groups[1] = effect_->req(*chain, {});
    const std::int32_t ids[2] = {groups[0]->id, groups[1]->id};
    for (int frame = 0; frame < 3; ++frame) Frame();
    groups[killed]->kill();
    EXPECT_EQ(groups[1 - killed]->tasks.at(0)->state, Ov::Task::kEnding);
    Frame();
    EXPECT_EQ(effect_->find(ids[killed]), nullptr);
    // The survivor lists the emitter until the scheduler deletes it, then empties.
    EXPECT_LT(RunOut(ids[1 - killed], 10), 10) << killed;
    groups[1 - killed] = nullptr;
    EXPECT_TRUE(effect_->groups.empty());
    groups[killed] = effect_->req(*chain, {});  // a fresh group kills cleanly on its own
    groups[killed]->kill();
    groups[killed]->kill();
    EXPECT_LT(RunOut(groups[killed]->id, 10), 10);
  }
}

// A group whose own tasks are gone lives on while a group served by its shared emitter lists tasks: it
// goes in the frame that group empties, or in the frame after that group, killed, was deleted.
TEST_F(Emitters, TheEmittersGroupGoesWithTheLastGroupItServed) {
  as::EffectDefinition definition;
  definition.elements = {as::EffectElement(kEmitterKind)
                             .Set<std::uint16_t>(eft::kPoolSize, 4)
                             .Set<std::int16_t>(eft::kEmitDuration, 2)
                             .Set<std::uint8_t>(eft::kShared, 1)
                             .Set<std::int16_t>(eft::kKeep, 0),
                         as::EffectElement(kTimelineKind).Set<std::int16_t>(eft::kKeep, 20)};
  auto chain = Load(definition);
  for (const bool killed : {false, true}) {
    Ov::cEftGroup* owner = effect_->req(*chain, {});
    Frame();
    Ov::cEftGroup* served = effect_->req(*chain, {});
    ASSERT_EQ(served->parent, owner);
    ASSERT_EQ(served->tasks.size(), 2u);
    const std::int32_t ownerId = owner->id, servedId = served->id;
    int frames = 0;
    while (!owner->tasks.empty() && frames < 100) {
      Frame();
      ++frames;
    }
    ASSERT_TRUE(owner->tasks.empty());
    ASSERT_EQ(served->tasks.size(), 1u) << killed;  // its own timeline, a frame younger
    if (killed) served->kill();
    Frame();
    EXPECT_EQ(effect_->find(ownerId), owner);
    if (killed) {
      EXPECT_EQ(effect_->find(servedId), nullptr);
      Frame();
    } else {
      EXPECT_LT(RunOut(servedId, 10), 10);
    }
    EXPECT_EQ(effect_->find(ownerId), nullptr) << killed;
    EXPECT_TRUE(effect_->groups.empty());
  }
}

// Runs of primitives go to the workers; every live primitive is counted once for its instance.
TEST_F(Emitters, PrimitiveRunsUpdateOnTheWorkers) {
  Ov::sTask::Instance()->setSingleThread(false);
  auto chain = Definition({.pool = 2048, .duration = -1, .count = 200, .keep = -1});
  Ov::cEftGroup* group = effect_->req(*chain, {});
  TrivialEmitter* emitter = EmitterOf(group);
  for (int frame = 0; frame < 8; ++frame) Frame();
  EXPECT_EQ(emitter->live.size(), 1600u);
  EXPECT_EQ(emitter->instances.at(0)->liveCount.load(), 1600);
  for (const Ov::cEftPrimBase* prim : emitter->live) ASSERT_EQ(prim->phase, 2);
}

}  // namespace
