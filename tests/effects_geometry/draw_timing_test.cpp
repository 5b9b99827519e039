// Every geometry draw counts one item on the render stopwatch of its task's scheduler layer, also the
// draws that leave before they draw anything; a run of draws times each layer's stretch of them.
#include "effects/kinds/geometry/eft_orb.h"
#include "effects/kinds/geometry/eft_ring.h"
#include "effects/kinds/geometry/eft_shine.h"
#include "effects/kinds/play/draw_timing.h"
#include "geometry_engine.h"

#include <chrono>
#include <thread>

namespace {

using geometry_test::GeometryEngine;
namespace as = vemra::assets;
namespace eft = vemra::assets::eft;

class DrawTiming : public GeometryEngine {};

TEST_F(DrawTiming, EachDrawCountsOneItemOnItsLayersRenderStopwatch) {
  struct Case {
    const char* name;
    as::FieldBlock element;
    bool draws;
  };
  const Case cases[] = {
      {"ring", as::EffectElement(Ov::kEftRing), true},
      {"shine", as::EffectElement(Ov::kEftShine), true},
      {"shine of texture id 3",
       as::EffectElement(Ov::kEftShine).Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 3), false},
      {"orb", as::EffectElement(Ov::kEftOrb), true},
      {"orb without a cell", as::EffectElement(Ov::kEftOrb).Set<std::uint8_t>(eft::kOrbStacks, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ov::tEftBase* task = Start<Ov::tEftBase>(c.element);
    ASSERT_NE(task, nullptr);
    Frames(2);
    ASSERT_LT(task->layer, Ov::sTask::kLayerCount);
    const Ov::cTotInfo& info = Ov::sTask::Instance()->layerInfo(task->layer);
    const Ov::cPerformanceCounterBase& render = info.counters[Ov::cTotInfo::kRender];
    const std::uint16_t items = render.items;
    const std::size_t draws = LinesStartingWith("DrawIndexed").size();
    task->drawCallback();
    task->drawCallback();
    EXPECT_EQ(render.items, items + 2);
    EXPECT_EQ(LinesStartingWith("DrawIndexed").size(), draws + (c.draws ? 2 : 0));
    // The phases' stopwatches are not the draws'.
    EXPECT_EQ(info.counters[Ov::cTotInfo::kUpdate].items, 0);
  }
}

// Each frame's draws are folded into the history at the next update, so the frame's sum starts again.
TEST_F(DrawTiming, TheNextFrameFoldsTheDraws) {
  Ov::tEftBase* task = Start<Ov::tEftBase>(as::EffectElement(Ov::kEftRing));
  ASSERT_NE(task, nullptr);
  Frames(1);
  Ov::cPerformanceCounterBase& render =
      Ov::sTask::Instance()->layerInfo(task->layer).counters[Ov::cTotInfo::kRender];
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    task->drawCallback();
    task->drawCallback();
    ASSERT_EQ(render.items, 2);
    const float drawnMs = render.frameMs;
    Frames(1);
    EXPECT_EQ(render.items, 0);
    EXPECT_EQ(render.lastItems, 2);
    EXPECT_EQ(render.frameMs, 0.0f);
    EXPECT_EQ(render.historyMs[0], drawnMs);
  }
}

// The stopwatch adds milliseconds: never less than the draw waited, never more than the time around it
// (after the first draws it reads a faster clock whose rate it learnt, which must not change that).
TEST_F(DrawTiming, ADrawAddsTheMillisecondsItTook) {
  Ov::tEftBase* task = Start<Ov::tEftBase>(as::EffectElement(Ov::kEftRing));
  ASSERT_NE(task, nullptr);
  Frames(1);
  Ov::cPerformanceCounterBase& render =
      Ov::sTask::Instance()->layerInfo(task->layer).counters[Ov::cTotInfo::kRender];
  using Clock = std::chrono::steady_clock;
  for (int draw = 0; draw < 12; ++draw) {
    SCOPED_TRACE(draw);
    const float before = render.frameMs;
    const Clock::time_point outerStart = Clock::now();
    {
      const Ov::cTaskDrawTiming timing(*task);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double outerMs = std::chrono::duration<double, std::milli>(Clock::now() - outerStart).count();
    const double addedMs = double(render.frameMs) - double(before);
    EXPECT_GE(addedMs, 2.0 * 0.999);
    EXPECT_LE(addedMs, outerMs * 1.01 + 0.05);
  }
}

// Inside a run each draw counts its item at once, and a layer's milliseconds arrive when the draws move to
// another layer or the run ends: never less than its draws waited, never more than the run took.
TEST_F(DrawTiming, ARunTimesEachLayersStretchOfDraws) {
  ASSERT_NE(Start<Ov::tEftBase>(as::EffectElement(Ov::kEftRing)), nullptr);
  Frames(1);
  struct OnLayer : Ov::Task {
    explicit OnLayer(std::uint8_t l) { layer = l; }
  };
  const OnLayer first(20), second(21);
  const Ov::cPerformanceCounterBase& firstRender =
      Ov::sTask::Instance()->layerInfo(first.layer).counters[Ov::cTotInfo::kRender];
  const Ov::cPerformanceCounterBase& secondRender =
      Ov::sTask::Instance()->layerInfo(second.layer).counters[Ov::cTotInfo::kRender];
  const std::uint16_t firstItems = firstRender.items, secondItems = secondRender.items;
  const double firstMs = firstRender.frameMs, secondMs = secondRender.frameMs;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point runStart = Clock::now();
  {
    const Ov::cTaskDrawRun run;
    {
      const Ov::cTaskDrawTiming timing(first);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    { const Ov::cTaskDrawTiming timing(first); }
    EXPECT_EQ(firstRender.items, firstItems + 2);
    EXPECT_EQ(double(firstRender.frameMs), firstMs);
    {
      const Ov::cTaskDrawTiming timing(second);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_GE(double(firstRender.frameMs) - firstMs, 2.0 * 0.999);
    {
      // A run opened inside another ends nothing.
      const Ov::cTaskDrawRun inner;
      const Ov::cTaskDrawTiming timing(second);
    }
    EXPECT_EQ(double(secondRender.frameMs), secondMs);
  }
  const double runMs = std::chrono::duration<double, std::milli>(Clock::now() - runStart).count();
  EXPECT_EQ(secondRender.items, secondItems + 2);
  const double secondAdded = double(secondRender.frameMs) - secondMs;
  EXPECT_GE(secondAdded, 3.0 * 0.999);
  EXPECT_LE(double(firstRender.frameMs) - firstMs + secondAdded, runMs * 1.01 + 0.05);
}

}  // namespace
