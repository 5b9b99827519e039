#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "test_kinds.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
using effects_test::EffectEngine;

class TaskTimeline : public EffectEngine {
 protected:
  // One timeline element of the test kind.
  Ov::tEftBase* Start(std::int16_t delay, std::int16_t fadeIn, std::int16_t keep, std::int16_t fadeOut) {
    as::EffectDefinition definition;
    definition.elements = {as::EffectElement(kTimelineKind)
                               .Set<std::int16_t>(eft::kDelay, delay)
                               .Set<std::int16_t>(eft::kFadeIn, fadeIn)
                               .Set<std::int16_t>(eft::kKeep, keep)
                               .Set<std::int16_t>(eft::kFadeOut, fadeOut)};
    chain_ = Load(definition);
    group_ = effect_->req(*chain_, {});
    EXPECT_NE(group_, nullptr);
    return group_->tasks.at(0);
  }

  std::unique_ptr<Ov::cEftResChain> chain_;
  Ov::cEftGroup* group_ = nullptr;
};

TEST_F(TaskTimeline, DelayWithoutFadesEndsOnTheTenthUpdate) {
  Ov::tEftBase* task = Start(10, 0, 0, 0);
  for (int frame = 1; frame <= 9; ++frame) {
    Frame();
    ASSERT_EQ(task->phase, Ov::tEftBase::kWaiting) << frame;
  }
  Frame();
  EXPECT_EQ(task->phase, Ov::tEftBase::kDone);
  EXPECT_EQ(task->state, Ov::Task::kEnding);
}

TEST_F(TaskTimeline, EndlessKeepHoldsUntilStopThenFadesOut) {
  Ov::tEftBase* task = Start(0, 2, -1, 3);
  for (int frame = 0; frame < 30; ++frame) Frame();
  EXPECT_EQ(task->phase, Ov::tEftBase::kKeep);
  EXPECT_FLOAT_EQ(task->time, 2.0f);
  EXPECT_FLOAT_EQ(task->age, 30.0f);
  group_->stop();
  const std::vector<float> fades = {2.0f / 3.0f, 1.0f / 3.0f};
  for (float fade : fades) {
    Frame();
    EXPECT_EQ(task->phase, Ov::tEftBase::kFadeOut);
    EXPECT_NEAR(task->fade, fade, 1e-5f);
  }
  Frame();
  EXPECT_EQ(task->phase, Ov::tEftBase::kDone);
}

TEST_F(TaskTimeline, NoFadeOutSkipsTheFadeOutPhase) {
  Ov::tEftBase* task = Start(0, 1, 2, 0);
  std::string phases;
  for (int frame = 0; frame < 5 && task->state != Ov::Task::kEnding; ++frame) {
    Frame();
    phases += char('0' + task->phase);
  }
  EXPECT_EQ(phases, "224");
}

TEST_F(TaskTimeline, StopDuringTheDelayEndsAtOnce) {
  Ov::tEftBase* task = Start(5, 2, 2, 2);
  Frame();
  Frame();
  group_->stop();
  EXPECT_EQ(task->phase, Ov::tEftBase::kDone);
  Frame();
  EXPECT_EQ(task->state, Ov::Task::kEnding);
}

// The fade-out is measured on the timeline: a stop inside the fade-in leaves the fade above 1 until the
// time the keep would have ended.
TEST_F(TaskTimeline, StopDuringTheFadeInFadesOutOnTheTimeline) {
  Ov::tEftBase* task = Start(0, 10, 5, 4);
  for (int frame = 0; frame < 3; ++frame) Frame();
  group_->stop();
  EXPECT_EQ(task->phase, Ov::tEftBase::kFadeOut);
  while (task->time < 13.5f) {
    Frame();
    ASSERT_GT(task->fade, 1.0f) << task->time;
  }
  int frames = 0;
  while (task->state != Ov::Task::kEnding && frames < 10) {
    Frame();
    ++frames;
  }
  EXPECT_FLOAT_EQ(task->time, 19.0f);
  EXPECT_EQ(frames, 5);  // time 14 to 19
}

TEST_F(TaskTimeline, TextureSlotsOfNoTextureOrTheScreenNeverAnimate) {
  for (std::uint32_t id : {0u, 1u, 2u, 9u}) {
    for (std::uint8_t mode : {Ov::cTexAnm::kScroll, Ov::cTexAnm::kLoop}) {
      Ov::cEftTexSlotParam slot;
      slot.textureId = id;
      slot.animMode = mode;
      slot.uSpeed = 0.25f;
      slot.uScale = slot.vScale = 0.25f;
      slot.thresholdTo = 127;
      Ov::cEftTexSlotState state;
      Ov::InitSlot(state, slot, 10);
      for (int frame = 0; frame < 3; ++frame) Ov::AdvanceSlot(state, 1.0f);
      const bool moves = id >= 3;
      EXPECT_EQ(state.u != 0.0f, moves) << id << " mode " << int(mode);
      EXPECT_EQ(state.anim.currentCell != 0, moves && mode != Ov::cTexAnm::kScroll) << id;
      EXPECT_EQ(state.threshold.currentValue != 0.0f, moves) << id;
    }
  }
}

TEST_F(TaskTimeline, PreparedSlotStartsAreInitSlotsOverAUsedState) {
  struct Case {
    std::int8_t from, to;
    std::uint8_t mode, fitToLife;
  };
  const Case cases[] = {
      {0, 0, Ov::cTexAnm::kScroll, 0},    // still threshold: the inline copy
      {-20, -20, Ov::cTexAnm::kLoop, 0},  // still, not at zero
      {0, 127, Ov::cTexAnm::kScroll, 0},  // a moving threshold takes the life
      {30, -5, Ov::cTexAnm::kStopAtLast, 0},
      {10, 10, Ov::cTexAnm::kLoop, 1},  // frames per cell fit to the life
  };
  for (const Case& c : cases) {
    Ov::cEftTexSlotParam slot;
    slot.textureId = 9;
    slot.animMode = c.mode;
    slot.fitToLife = c.fitToLife;
    slot.u = 0.25f;
    slot.uSpeed = 0.5f;
    slot.thresholdFrom = c.from;
    slot.thresholdTo = c.to;
    slot.thresholdCurve = 3;
    // A state left over from a primitive's earlier life: a moving threshold part way along.
    Ov::cEftTexSlotParam earlier = slot;
    earlier.thresholdFrom = -100, earlier.thresholdTo = 100;
    Ov::cEftTexSlotState used;
    Ov::InitSlot(used, earlier, 50);
    for (int frame = 0; frame < 7; ++frame) Ov::AdvanceSlot(used, 1.0f);
    used.param = &slot;

    Ov::cSlotStart start;
    start.prepare(slot);
    for (std::uint16_t life : {1, 40, 300}) {
      Ov::cEftTexSlotState expected = used, got = used;
      Ov::InitSlot(expected, slot, life);
      start.start(got, life);
      const auto& e = expected.threshold;
      const auto& g = got.threshold;
      SCOPED_TRACE(testing::Message()
                   << int(c.from) << ".." << int(c.to) << " mode " << int(c.mode) << " life " << life);
      EXPECT_EQ(got.u, expected.u);
      EXPECT_EQ(got.v, expected.v);
      EXPECT_EQ(got.anim.framesPerCell, expected.anim.framesPerCell);
      EXPECT_EQ(got.anim.currentCell, expected.anim.currentCell);
      EXPECT_EQ(got.anim.stepAccumulator, expected.anim.stepAccumulator);
      EXPECT_EQ(g.loop, e.loop);
      EXPECT_EQ(g.mode, e.mode);
      EXPECT_EQ(g.curveParam, e.curveParam);
      EXPECT_EQ(g.elapsed, e.elapsed);
      EXPECT_EQ(g.duration, e.duration);
      EXPECT_EQ(g.currentValue, e.currentValue);
      EXPECT_EQ(g.fromValue, e.fromValue);
      EXPECT_EQ(g.toValue, e.toValue);
    }
  }
}

TEST_F(TaskTimeline, AttachedPlacementFollowsTheParentAndKeepsItsRandomAngles) {
  Ov::cEftParam block;
  block.kind = kTimelineKind;
  block.offset = {1, 2, 3};
  block.flags = Ov::kEftRandomOrientation;
  Ov::cEftHeader header;
  header.scale = 2.0f;
  Ov::Matrix parent = Ov::Matrix::Identity();
  parent.setTranslation({10, 0, 0});
  Ov::cAttachmentRot at(&parent, {});
  Ov::cEftGroup group(1, header, at);
  effects_test::TimelineTask task(block, &group);

  Ov::Matrix first;
  task.calcMatrix(first, group.attachment, task.matrixReady, nullptr);
  const Ov::Vec3 angles = task.randomAngles;
  EXPECT_GT(angles.lengthSq(), 0.0f);
  EXPECT_NEAR(first.translation().x, 12.0f, 1e-4f);
  EXPECT_NEAR(first.translation().z, 6.0f, 1e-4f);
  parent.setTranslation({20, 0, 0});
  Ov::Matrix second;
  task.calcMatrix(second, group.attachment, task.matrixReady, nullptr);
  EXPECT_NEAR(second.translation().x, 22.0f, 1e-4f);
  EXPECT_TRUE(Ov::Vec3::equals(task.randomAngles, angles));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) EXPECT_FLOAT_EQ(first.m[row][column], second.m[row][column]);
}

TEST_F(TaskTimeline, UnattachedPlacementIsMadeOnceAndDriftsOnlyWithTheForce) {
  Ov::cEftParam block;
  block.kind = kTimelineKind;
  block.offset = {1, 0, 0};
  Ov::cAttachmentRot at(Ov::Vec3{5, 0, 0});
  at.rotation = {0, 0, 90};
  Ov::cEftGroup group(1, {}, at);
  effects_test::TimelineTask task(block, &group);
  Ov::Matrix placed;
  task.calcMatrix(placed, group.attachment, task.matrixReady, nullptr);
  // The offset turns with the attachment's rotation: 90 degrees about z takes x to y.
  EXPECT_NEAR(placed.translation().x, 5.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(placed.translation().y), 1.0f, 1e-4f);
  group.attachment.setOffset({50, 50, 50});
  const Ov::Matrix before = placed;
  task.calcMatrix(placed, group.attachment, task.matrixReady, nullptr);
  EXPECT_TRUE(Ov::Vec3::equals(placed.translation(), before.translation()));

  block.forceFactor = 1.0f;
  effect_->force = {0, -1, 0};
  task.age = 30.0f;
  task.calcMatrix(placed, group.attachment, task.matrixReady, nullptr);
  EXPECT_NEAR(placed.translation().y, before.translation().y - 1.0f, 1e-4f);

  // Without the force again it stays where the drift left it.
  block.forceFactor = 0.0f;
  const Ov::Matrix drifted = placed;
  for (int frame = 0; frame < 3; ++frame)
    task.calcMatrix(placed, group.attachment, task.matrixReady, nullptr);
  EXPECT_EQ(std::memcmp(&placed, &drifted, sizeof placed), 0);
}

// With no camera for the group's mask the range test answers false, so
// kinds that reset on it keep going; the draw mask falls back to the default layer.
TEST_F(TaskTimeline, CameraRangeAndDrawMaskFollowTheGroupsCameraMask) {
  Ov::cEftParam block;
  block.kind = kTimelineKind;
  Ov::cEftHeader header;
  Ov::cEftGroup group(1, header, {});
  effects_test::TimelineTask task(block, &group);
  const Ov::Vec3 near{0, 0, 0}, far{600, 0, 0};
  EXPECT_FALSE(task.isBeyondCameraRange(near, far));  // no registry at all

  Ov::sCamera registry;
  Ov::tCamera camera(&registry);  // layer 0, range 500
  registry.add(&camera, 3);
  registry.defaultLayer = 3;
  EXPECT_TRUE(task.isBeyondCameraRange(near, far));
  EXPECT_FALSE(task.isBeyondCameraRange(near, {400, 0, 0}));
  EXPECT_EQ(task.drawCameraMask(), 1u << 3);
  group.header.cameraMask = 1u << 5;
  EXPECT_FALSE(task.isBeyondCameraRange(near, far));
  EXPECT_EQ(task.drawCameraMask(), 1u << 5);
  effect_->useDefaultLayer = 1;
  EXPECT_EQ(task.drawCameraMask(), 1u << 3);
}

}  // namespace
