// ZANBBD trails on a scheduler with three workers: enough of them in one layer that the update phase
// hands out runs of tasks, some ending and being deleted on the way; every trail keeps what one thread
// leaves it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effect_files.h"
#include "effect_trail_fields.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/trail/eft_zanbbd.h"
#include "effects/kinds/trail/trail_kinds.h"
#include "effects/runtime/core/random_pool.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/core/timer.h"
#include "test_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

struct TrailState {
  bool live = false;
  std::uint8_t phase = 0;
  float fade = 0.0f;
  std::vector<Ov::Vec3> points;
  bool operator==(const TrailState&) const = default;
};

constexpr int kTrails = 200;

// Trail i keeps 6 + i % 50 frames and fades out over 3, so some end (and are deleted) while the others
// go on.
as::Bytes Trail(int i) {
  as::EffectDefinition definition;
  definition.elements.push_back(as::EffectElement(Ov::kEftZanbbd)
                                    .Set<std::int16_t>(eft::kFadeIn, 0)
                                    .Set<std::int16_t>(eft::kKeep, std::int16_t(6 + i % 50))
                                    .Set<std::int16_t>(eft::kFadeOut, 3)
                                    .Set<std::uint8_t>(as::eft::zanbbd::kSubdivisions, 4));
  return as::WriteEffectDefinition(definition);
}

// The trails after each of `frames` frames, their attachments moving.
std::vector<std::vector<TrailState>> RunTrails(bool threads, int frames) {
  Ov::RegisterTrailKinds();
  auto timer = std::make_unique<Ov::sTimer>();
  auto scheduler = std::make_unique<Ov::sTask>(4);
  scheduler->setSingleThread(!threads);
  auto random = std::make_unique<Ov::cRandomPool>(7, 0, 1);
  auto effect = std::make_unique<Ov::sEffect>(nullptr);
  std::vector<as::Bytes> files;
  std::vector<Ov::cEftResChain> chains(kTrails);
  std::vector<std::int32_t> ids;
  for (int i = 0; i < kTrails; ++i) {
    files.push_back(Trail(i));
    EXPECT_TRUE(chains[i].load(files[i].data(), files[i].size()));
    ids.push_back(effect->req(chains[i], Ov::cAttachmentRot(Ov::Vec3(0, float(i), 0)))->id);
  }
  std::vector<std::vector<TrailState>> frameStates;
  for (int frame = 0; frame < frames; ++frame) {
    for (std::int32_t id : ids) {
      if (Ov::cEftGroup* group = effect->find(id)) group->attachment.offset.x += 7.0f + float(id % 5);
    }
    effects_test::RunFrame(*effect);
    std::vector<TrailState>& states = frameStates.emplace_back(kTrails);
    for (int i = 0; i < kTrails; ++i) {
      const Ov::cEftGroup* group = effect->find(ids[i]);
      if (!group || group->tasks.empty()) continue;
      const auto& trail = static_cast<const Ov::tEftZanbbd&>(*group->tasks[0]);
      TrailState& state = states[i];
      state.live = trail.state == Ov::Task::kRunning;
      state.phase = trail.phase;
      state.fade = trail.fade;
      for (std::size_t k = 0; k < trail.trail.points.size(); ++k)
        state.points.push_back(trail.trail.points[k]);
    }
  }
  effect.reset();
  random.reset();
  scheduler.reset();
  return frameStates;
}

TEST(TrailThreads, RunsOfTrailsOnThreeWorkersLeaveWhatOneThreadLeaves) {
  const auto one = RunTrails(false, 40);
  const auto four = RunTrails(true, 40);
  ASSERT_EQ(one.size(), four.size());
  int running = 0, ended = 0;
  for (const TrailState& state : one.back()) (state.live ? running : ended) += 1;
  // The run covers trails still going and trails gone.
  EXPECT_GT(running, 0);
  EXPECT_GT(ended, 0);
  for (std::size_t frame = 0; frame < one.size(); ++frame) {
    for (int i = 0; i < kTrails; ++i)
      ASSERT_TRUE(one[frame][i] == four[frame][i]) << "frame " << frame << " trail " << i;
  }
}

}  // namespace
