// The frame: the update signal's groups, the update mask, draw registrations and the group draws
// through render slots, and the bridge started again in one process.

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge_fixture.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/collision/collision_projection.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/debug/prim_queue.h"
#include "effects/runtime/debug/print.h"
#include "effects/runtime/graphics/graphics.h"
#include "host/threads/engine_signals.h"

namespace bridge_test {
namespace {

class EffectFrames : public EffectBridge {
 protected:
  // The bridge over one definition of `elements` drawn elements under id 1, and the slots "a" and "b".
  void StartWith(int elements) {
    Start({{"data/effect/a.eft", Drawn(elements)}});
    ASSERT_EQ(
        RunMain(
            "a <- torvan.graphics.CreateCommandSlot(\"a\"); b <- torvan.graphics.CreateCommandSlot(\"b\");"
            "v <- torvan.Vector3(); torvan.effect.LoadEffect(\"a.eft\", 1)"),
        "");
  }
  void Create(const std::string& slot, int order, std::uint32_t bits) {
    ASSERT_EQ(RunMain("torvan.effect.Create(1, v, null, " + slot + ", " + std::to_string(order) + ", " +
                      std::to_string(std::int32_t(bits)) + ")"),
              "");
  }
  float AgeOf(std::size_t group) const {
    return static_cast<const Ov::tEftBase*>(api_->Effect().groups.at(group)->tasks.at(0))->age;
  }
};

TEST_F(EffectFrames, TheBridgeHooksGroupsOneAndThreeOfTheUpdateSignal) {
  StartWith(1);
  Create("a", 0, 1);
  int between = -1;
  // The script's update function runs between the two: the draw ranges are cleared, not yet refilled.
  const Brel::SignalConnection script =
      Brel::ConnectGrouped(Torvan::UpdateSignal, 2, [&] { between = int(api_->Stats().drawRegistrations); });
  Frame();
  Frame();
  script.disconnect();
  EXPECT_EQ(between, 1);  // the first frame's registration, read before the second frame's post phase
  EXPECT_EQ(api_->Stats().drawRegistrations, 1u);
  Torvan::TerminateEffectAPI(api_);
  EXPECT_EQ(Torvan::UpdateSignal.num_slots(), 0u);
}

TEST_F(EffectFrames, AZeroMaskPausesEveryGroupUntilTheMaskLetsItRunAgain) {
  StartWith(1);
  Create("a", 0, 1);
  Create("a", 0, 6);
  Frame();
  Frame();
  const float running = AgeOf(0);
  EXPECT_GT(running, 0.0f);
  ASSERT_EQ(RunMain("torvan.effect.SetUpdateMask(0)"), "");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(AgeOf(0), running);
  EXPECT_EQ(AgeOf(1), running);
  EXPECT_EQ(api_->Stats().pausedSteps, 3u);
  // Paused groups are still drawn.
  DrawnTask::Drawn().clear();
  Draw("a");
  EXPECT_EQ(DrawnTask::Drawn().size(), 2u);
  ASSERT_EQ(RunMain("torvan.effect.SetUpdateMask(4)"), "");
  Frame();
  EXPECT_EQ(AgeOf(0), running);
  EXPECT_GT(AgeOf(1), running);
  ASSERT_EQ(RunMain("torvan.effect.SetUpdateMask(0xFFFFFFFF)"), "");
  EXPECT_EQ(api_->UpdateMask(), 0xFFFFFFFFu);
  Frame();
  EXPECT_GT(AgeOf(0), running);
  EXPECT_EQ(api_->Stats().pausedSteps, 4u);
}

TEST_F(EffectFrames, AGroupAHookStartsTakesTheMaskInTheFrameItStarts) {
  StartWith(1);
  Create("a", 0, 1);
  ASSERT_EQ(RunMain("torvan.effect.SetUpdateMask(1)"), "");
  const std::shared_ptr<const Ov::cEftResChain> definition = api_->EffectById(1);
  ASSERT_NE(definition, nullptr);
  Ov::cEftGroup* starter = api_->Effect().groups.at(0);
  std::vector<Ov::cEftGroup*> started;
  starter->setOnFrame([&](Ov::cEftGroup*) {
    if (!started.empty()) return;
    started.push_back(api_->Request(*definition, Ov::cAttachmentRot(), 1));
    started.push_back(api_->Request(*definition, Ov::cAttachmentRot(), 2));
  });
  api_->PreUpdate();
  ASSERT_EQ(api_->Effect().groups.size(), 3u);
  ASSERT_NE(started.at(0), nullptr);
  ASSERT_NE(started.at(1), nullptr);
  EXPECT_EQ(starter->flags() & Ov::cEftGroup::kPaused, 0u);
  EXPECT_EQ(started[0]->flags() & Ov::cEftGroup::kPaused, 0u);
  EXPECT_NE(started[1]->flags() & Ov::cEftGroup::kPaused, 0u);
  // The next frame runs their hooks: the cleared flags take the mask again.
  api_->PreUpdate();
  EXPECT_EQ(started[0]->flags() & Ov::cEftGroup::kPaused, 0u);
  EXPECT_NE(started[1]->flags() & Ov::cEftGroup::kPaused, 0u);
}

TEST_F(EffectFrames, EachSlotDrawsOnlyItsGroupsInOrderOfTheirRanges) {
  StartWith(2);
  Create("a", 5, 1);  // group ids count from 1
  Create("b", 0, 1);
  Create("a", 1, 1);
  Frame();
  Draw("a");
  EXPECT_EQ(DrawnTask::Drawn(), (std::vector<int>{3, 3, 1, 1}));
  DrawnTask::Drawn().clear();
  Draw("b");
  EXPECT_EQ(DrawnTask::Drawn(), (std::vector<int>{2, 2}));
  // A live group that registered nothing this frame draws nothing: the frame's walk cleared its range.
  api_->Effect().drawMain = 0;
  Frame();
  DrawnTask::Drawn().clear();
  Draw("a");
  Draw("b");
  EXPECT_TRUE(DrawnTask::Drawn().empty());
  api_->Effect().drawMain = 1;
  // Nor does a group that ended: its range was cleared at group 1.
  ASSERT_EQ(RunMain("torvan.effect.Clear()"), "");
  Frame();
  DrawnTask::Drawn().clear();
  Draw("a");
  Draw("b");
  EXPECT_TRUE(DrawnTask::Drawn().empty());
  EXPECT_TRUE(api_->Effect().groups.empty());
}

TEST_F(EffectFrames, MoreThanFiveHundredTwelveRegistrationsAreAllKept) {
  StartWith(3);
  for (int i = 0; i < 200; ++i) Create("a", i % 7, 1);
  Frame();
  EXPECT_EQ(api_->Stats().drawRegistrations, 600u);
  EXPECT_GE(api_->DrawTableSize(), 600u);
  DrawnTask::Drawn().clear();
  Draw("a");
  ASSERT_EQ(DrawnTask::Drawn().size(), 600u);
  for (int id = 1; id <= 200; ++id)
    EXPECT_EQ(std::count(DrawnTask::Drawn().begin(), DrawnTask::Drawn().end(), id), 3) << id;
}

TEST_F(EffectFrames, DrawsThatAreNoScriptEffectGoToTheDebugList) {
  StartWith(1);
  Ov::sGraphics& graphics = *Ov::sGraphics::Instance();
  struct Probe : Ov::Object {
    int calls = 0;
    void Draw() { ++calls; }
  } probe;
  graphics.drawHook(0, 0, 1, static_cast<Ov::DrawFunction>(&Probe::Draw), &probe);
  EXPECT_EQ(graphics.drawList.count, 1u);
  EXPECT_EQ(api_->Stats().drawRegistrations, 0u);
  Ov::sPrint* printer = Ov::sPrint::Instance();
  ASSERT_NE(printer, nullptr);
  printer->print("ab", nullptr);
  ASSERT_FALSE(printer->commands.empty());
  api_->DrawDebug();
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(graphics.drawList.count, 0u);
  // The frame of debug drawing ends with the draw: the text's commands are gone.
  EXPECT_TRUE(printer->commands.empty());
}

TEST_F(EffectFrames, TheBridgeStartsAgainAfterItStopped) {
  for (int run = 0; run < 2; ++run) {
    StartWith(1);
    Create("a", 0, 1);
    Frame();
    DrawnTask::Drawn().clear();
    Draw("a");
    EXPECT_EQ(DrawnTask::Drawn().size(), 1u) << run;
    Torvan::TerminateEffectAPI(api_);
    EXPECT_EQ(Ov::sTask::Instance(), nullptr);
    EXPECT_EQ(Ov::sGraphics::Instance(), nullptr);
    EXPECT_EQ(Ov::sPrint::Instance(), nullptr);
    EXPECT_EQ(Ov::sPrim::Instance(), nullptr);
    EXPECT_EQ(Ov::sCollision::Instance(), nullptr);
  }
}

}  // namespace
}  // namespace bridge_test
