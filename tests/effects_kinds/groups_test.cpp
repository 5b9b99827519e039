#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/kinds/play/eft_arena.h"
#include "test_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
using effects_test::EffectEngine;

class EffectGroups : public EffectEngine {
 protected:
  static as::FieldBlock Timeline(std::int16_t keep) {
    return as::EffectElement(kTimelineKind).Set<std::int16_t>(eft::kKeep, keep);
  }
  // Other fixtures in this program enter RING's factory for good; here it must have none.
  void SetUp() override {
    EffectEngine::SetUp();
    savedRing_ = Ov::EffectKindEntry(Ov::kEftRing).factory;
    Ov::EffectKindEntry(Ov::kEftRing).factory = nullptr;
  }
  void TearDown() override {
    Ov::EffectKindEntry(Ov::kEftRing).factory = savedRing_;
    EffectEngine::TearDown();
  }

 private:
  Ov::EftTaskFactory savedRing_ = nullptr;
};

TEST_F(EffectGroups, DefinitionsThatMakeNoTaskGiveNoGroupButUseAnId) {
  as::EffectDefinition disabled;
  disabled.elements = {Timeline(5).Set<std::uint32_t>(eft::kFlags, Ov::kEftDisabled)};
  as::EffectDefinition unknown;  // a kind without a factory: logged and skipped
  unknown.elements = {as::EffectElement(Ov::kEftRing)};
  for (const as::EffectDefinition& definition : {as::EffectDefinition{}, disabled, unknown}) {
    auto chain = Load(definition);
    EXPECT_EQ(effect_->req(*chain, {}), nullptr);
  }
  EXPECT_TRUE(effect_->groups.empty());
  as::EffectDefinition mixed;
  mixed.elements = {as::EffectElement(Ov::kEftRing), Timeline(5)};
  auto chain = Load(mixed);
  Ov::cEftGroup* group = effect_->req(*chain, {});
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->id, 4);
  EXPECT_EQ(group->tasks.size(), 1u);
  EXPECT_EQ(effect_->find(4), group);
  EXPECT_EQ(effect_->find(0), nullptr);
  EXPECT_EQ(effect_->find(1), nullptr);
}

TEST_F(EffectGroups, KillEndsOnceAndOnEndRunsAtTheNextUpdate) {
  as::EffectDefinition definition;
  definition.elements = {Timeline(-1), Timeline(-1)};
  auto chain = Load(definition);
  Ov::cEftGroup* group = effect_->req(*chain, {});
  ASSERT_NE(group, nullptr);
  const std::int32_t id = group->id;
  int ends = 0;
  group->onEnd = [&](Ov::cEftGroup* ended) { ends += ended->id == id; };
  Frame();
  group->kill();
  group->kill();
  EXPECT_EQ(group->tasks[0]->state, Ov::Task::kEnding);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(effect_->find(id), group);
  Frame();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(effect_->find(id), nullptr);
  EXPECT_TRUE(effect_->groups.empty());
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_EQ(ends, 1);
}

TEST_F(EffectGroups, AGroupWhoseTasksEndedIsDeletedByTheNextUpdate) {
  as::EffectDefinition definition;
  definition.elements = {as::EffectElement(kTimelineKind)
                             .Set<std::int16_t>(eft::kFadeIn, 1)
                             .Set<std::int16_t>(eft::kKeep, 0)
                             .Set<std::int16_t>(eft::kFadeOut, 1)};
  auto chain = Load(definition);
  Ov::cEftGroup* group = effect_->req(*chain, {});
  bool ended = false;
  group->onEnd = [&](Ov::cEftGroup*) { ended = true; };
  int frames = 0;
  while (!ended && frames < 10) {
    Frame();
    ++frames;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(frames, 5);  // ends on frame 2, dead on 3, deleted on 4, the group goes with the next
}

TEST_F(EffectGroups, FlagsAreClearedBeforeOnFrame) {
  as::EffectDefinition definition;
  definition.elements = {Timeline(-1)};
  auto chain = Load(definition);
  Ov::cEftGroup* group = effect_->req(*chain, {});
  std::vector<std::uint32_t> seen;
  group->setOnFrame([&](Ov::cEftGroup* g) { seen.push_back(g->flags()); });
  Frame();
  group->setFlags(Ov::cEftGroup::kPaused);
  Ov::sTask::Instance()->update();  // the pause holds for this frame's tasks
  const float time = group->tasks[0]->time;
  Frame();
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 0}));
  EXPECT_GT(group->tasks[0]->time, time);
}

// The walk reads only groups with flags to clear or a hook to run, as noted at their places in the list:
// the notes follow the groups when ended ones leave it, and a hook's flags on a group the walk has yet to
// reach are cleared there, while those on a group it passed hold for the frame.
TEST_F(EffectGroups, TheWalkFindsFlagsAndHooksAtEachGroupsPlace) {
  as::EffectDefinition definition;
  definition.elements = {Timeline(-1)};
  auto chain = Load(definition);
  std::vector<Ov::cEftGroup*> made;
  for (int i = 0; i < 6; ++i) made.push_back(effect_->req(*chain, {}));
  std::vector<std::int32_t> calls;
  const auto note = [&](Ov::cEftGroup* group) { calls.push_back(group->id); };
  made[0]->kill();
  made[2]->kill();
  made[1]->setOnFrame(note);
  made[1]->setOnFrame(nullptr);
  made[3]->setOnFrame([&](Ov::cEftGroup* group) {
    note(group);
    made[1]->setFlags(Ov::cEftGroup::kPaused);
    made[5]->setFlags(Ov::cEftGroup::kPaused);
  });
  made[4]->setFlags(Ov::cEftGroup::kPaused);
  Frame();
  ASSERT_EQ(effect_->groups, (std::vector<Ov::cEftGroup*>{made[1], made[3], made[4], made[5]}));
  EXPECT_EQ(calls, (std::vector<std::int32_t>{made[3]->id}));
  EXPECT_EQ(made[1]->flags(), Ov::cEftGroup::kPaused);
  EXPECT_EQ(made[4]->flags(), 0u);
  EXPECT_EQ(made[5]->flags(), 0u);
  made[5]->setOnFrame(note);
  made[4]->setFlags(Ov::cEftGroup::kPaused);
  made[4]->clearFlags(Ov::cEftGroup::kPaused);
  EXPECT_EQ(made[4]->flags(), 0u);
  Frame();
  EXPECT_EQ(calls, (std::vector<std::int32_t>{made[3]->id, made[3]->id, made[5]->id}));
  EXPECT_EQ(made[1]->flags(), Ov::cEftGroup::kPaused);
  EXPECT_EQ(made[5]->flags(), 0u);
}

// A frame hook may start effects: the list of groups grows while the hooks run, the groups after the
// hook's still get theirs, and the groups made get their first call in the next frame.
TEST_F(EffectGroups, AFrameHookMayStartEffects) {
  as::EffectDefinition definition;
  definition.elements = {Timeline(-1)};
  auto chain = Load(definition);
  std::vector<std::int32_t> calls;
  const auto note = [&](Ov::cEftGroup* group) { calls.push_back(group->id); };
  Ov::cEftGroup* first = effect_->req(*chain, {});
  effect_->req(*chain, {})->setOnFrame(note);
  first->setOnFrame([&](Ov::cEftGroup* group) {
    note(group);
    if (calls.size() > 1) return;
    for (int i = 0; i < 20; ++i) effect_->req(*chain, {})->setOnFrame(note);
  });
  Frame();
  EXPECT_EQ(calls, (std::vector<std::int32_t>{1, 2}));
  Frame();
  std::vector<std::int32_t> expected = {1, 2};
  for (std::int32_t id = 1; id <= 22; ++id) expected.push_back(id);
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(effect_->groups.size(), 22u);
}

TEST_F(EffectGroups, FindLooksUpEveryLiveGroup) {
  as::EffectDefinition definition;
  definition.elements = {Timeline(-1)};
  auto chain = Load(definition);
  std::vector<Ov::cEftGroup*> made;
  for (int i = 0; i < 50; ++i) made.push_back(effect_->req(*chain, {}));
  for (int i = 0; i < 50; i += 2) made[i]->kill();
  Frame();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(effect_->find(i + 1), i % 2 ? made[i] : nullptr) << i;
  EXPECT_EQ(effect_->groups.size(), 25u);
}

// Tasks and groups come from the singleton's arena, 64-byte aligned, and a freed slot is taken again.
// The tasks outlive the singleton with the scheduler, which deletes them at shut-down: the arena must
// last until then (the address sanitizer build catches it if not).
TEST_F(EffectGroups, TasksAndGroupsLiveInTheSingletonsArenaUntilTheLastIsDeleted) {
  as::EffectDefinition definition;
  definition.elements = {Timeline(-1)};
  auto chain = Load(definition);
  const Ov::cEftArena* arena = effect_->arena();
  std::vector<Ov::cEftGroup*> made;
  for (int i = 0; i < 3; ++i) made.push_back(effect_->req(*chain, {}));
  for (const Ov::cEftGroup* group : made) {
    for (const void* object :
         {static_cast<const void*>(group), static_cast<const void*>(group->tasks.at(0))}) {
      EXPECT_TRUE(arena->holds(object));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(object) % 64, 0u);
    }
  }
  const void* freed = made[1];
  made[1]->kill();
  for (int frame = 0; frame < 4; ++frame) Frame();
  ASSERT_EQ(effect_->find(2), nullptr);
  EXPECT_EQ(static_cast<const void*>(effect_->req(*chain, {})), freed);

  const Ov::cEftParam& block = *chain->params[0];
  effect_.reset();
  for (int frame = 0; frame < 2; ++frame) {
    Ov::sTask& scheduler = *Ov::sTask::Instance();
    scheduler.update();
    scheduler.postUpdate();
  }
  // Without a singleton a task comes from the heap, aligned the same.
  auto* loose = new effects_test::TimelineTask(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(loose) % 64, 0u);
  delete loose;
}

TEST(EffectArena, ObjectsAboveASlotComeFromTheHeapAndTheArenaGoesWithItsLastObject) {
  Ov::cEftArena* arena = Ov::cEftArena::Make();
  void* small = Ov::cEftArena::Allocate(arena, 100);
  void* large = Ov::cEftArena::Allocate(arena, Ov::cEftArena::kMaxObject + 1);
  EXPECT_TRUE(arena->holds(small));
  EXPECT_FALSE(arena->holds(large));
  void* next = Ov::cEftArena::Allocate(arena, 100);
  EXPECT_EQ(static_cast<char*>(next) - static_cast<char*>(small), 64 + 128);
  Ov::cEftArena::Free(large);
  Ov::cEftArena::Free(small);
  EXPECT_EQ(Ov::cEftArena::Allocate(arena, 128), small);  // the same slot size: the freed one
  arena->release();
  // Still live: the two objects keep their blocks until freed (the leak checker catches the blocks if not).
  static_cast<char*>(next)[99] = 1;
  Ov::cEftArena::Free(small);
  Ov::cEftArena::Free(next);
}

}  // namespace
