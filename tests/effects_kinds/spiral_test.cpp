// SPIRAL: the defaults, the collapsed first frame and one point a frame, the spread, the side and
// colour rules, the draw plan, the index lists and the count checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "effects/kinds/trail/eft_spiral.h"
#include "trail_fixture.h"

namespace {

namespace eft = vemra::assets::eft;
namespace spiral = vemra::assets::eft::spiral;
using effects_test::TrailEngine;
using Ov::tEftSpiral;
using vemra::assets::FieldBlock;

class Spiral : public TrailEngine {
 protected:
  tEftSpiral* Start(const std::function<void(FieldBlock&)>& edit = {}) {
    group_ = Play(Ov::kEftSpiral, [&](FieldBlock& block) {
      // No tilt, so trails lie in the world's x-y plane about the effect.
      for (std::size_t range : {spiral::kTiltRangeX, spiral::kTiltRangeY, spiral::kTiltRangeZ})
        block.Set<std::uint8_t>(range, 0);
      if (edit) edit(block);
    });
    if (!group_) return nullptr;
    groupId_ = group_->id;
    return dynamic_cast<tEftSpiral*>(group_->tasks.at(0));
  }
  std::vector<const Ov::cEftSpiralPrim*> Live(const tEftSpiral& task) const {
    std::vector<const Ov::cEftSpiralPrim*> live;
    for (const Ov::cEftSpiralPrim& prim : task.pool)
      if (prim.inUse()) live.push_back(&prim);
    return live;
  }
  static unsigned DistinctPoints(const Ov::cEftSpiralPrim& prim) {
    std::set<std::tuple<float, float, float>> seen;
    for (unsigned i = 0; i < prim.pointCount; ++i) {
      const Ov::Vec3& p = prim.orbit->at(i);
      seen.insert({p.x, p.y, p.z});
    }
    return unsigned(seen.size());
  }
  // The scheduler deletes a task whose life is over; its group stays listed until the next frame.
  bool StillRuns(const tEftSpiral* task) const {
    const Ov::cEftGroup* group = group_ ? effect_->find(groupId_) : nullptr;
    return group && std::find(group->tasks.begin(), group->tasks.end(), task) != group->tasks.end();
  }

  Ov::cEftGroup* group_ = nullptr;
  std::int32_t groupId_ = 0;
};

TEST_F(Spiral, DefaultsLaunchSevenWhiteTrailsOfSixteenPoints) {
  tEftSpiral* task = Start();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->pool.size(), 7u);
  // A pool of seven; a trail lives 60 frames and one starts every 10 frames while the emission lasts.
  unsigned launches = 0;
  auto run = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      Frame();
      if (!StillRuns(task)) return;
      for (const Ov::cEftSpiralPrim* prim : Live(*task)) launches += prim->age <= 1.0f ? 1 : 0;
    }
  };
  run(35);
  const auto live = Live(*task);
  ASSERT_EQ(live.size(), 4u);
  for (const Ov::cEftSpiralPrim* prim : live) {
    EXPECT_EQ(prim->pointCount, 16);
    EXPECT_FLOAT_EQ(prim->angularSpeed, 8.0f);
    EXPECT_FLOAT_EQ(prim->orbitRadius.fromValue, 50.0f);
    EXPECT_FLOAT_EQ(prim->orbitRadius.toValue, 200.0f);
    EXPECT_FLOAT_EQ(prim->headWidth.currentValue, 0.0f);
    EXPECT_FLOAT_EQ(prim->tailWidth.currentValue, 15.0f);
  }
  // The oldest trail: white and opaque at the head, transparent at the tail, widths 0 to 15.
  const Ov::cEftSpiralPrim& oldest = *live.front();
  ASSERT_EQ(oldest.phase, 2);
  tEftSpiral::PointSample samples[16];
  task->samplePoints(oldest, {0, 0, 1}, samples);
  EXPECT_EQ(samples[0].middle.argb, 0xFFFFFFFFu);
  EXPECT_EQ(samples[15].middle.argb, 0x00FFFFFFu);
  EXPECT_EQ(samples[0].edge.a(), 0);
  EXPECT_FLOAT_EQ(samples[0].width, 0.0f);
  EXPECT_FLOAT_EQ(samples[15].width, 15.0f);
  // The orbit radius eases over the trail's life of 60 frames.
  EXPECT_GT(oldest.orbitRadius.currentValue, 50.0f);
  EXPECT_LT(oldest.orbitRadius.currentValue, 200.0f);
  run(100);
  EXPECT_EQ(launches, 6u);        // at emission frames 0, 10, ..., 50
  EXPECT_FALSE(StillRuns(task));  // the last trail's life ended, and with it the element's
}

TEST_F(Spiral, StartsCollapsedThenGrowsOnePointAFrame) {
  tEftSpiral* task = Start([](FieldBlock& block) { block.Set<float>(spiral::kRiseSpeedMin, 1.0f); });
  ASSERT_NE(task, nullptr);
  Frame();
  auto live = Live(*task);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(DistinctPoints(*live[0]), 1u);
  for (unsigned expected = 2; expected <= 16; ++expected) {
    Frame();
    EXPECT_EQ(DistinctPoints(*live[0]), expected);
  }
  Frame();
  EXPECT_EQ(DistinctPoints(*live[0]), 16u);  // the ring keeps the trail's own length
}

TEST_F(Spiral, SpreadPushesPointsOutTowardsTheTail) {
  for (float spreadValue : {0.0f, 1.0f}) {
    SCOPED_TRACE(spreadValue);
    tEftSpiral* task = Start([&](FieldBlock& block) { block.Set<float>(spiral::kSpread, spreadValue); });
    ASSERT_NE(task, nullptr);
    for (int frame = 0; frame < 20; ++frame) Frame();
    const Ov::cEftSpiralPrim& prim = *Live(*task).front();
    for (unsigned i : {0u, 8u, 15u}) {
      const Ov::Vec3 center = prim.centers->at(i);
      const float plain = (prim.orbit->at(i) - center).length();
      const float drawn = (prim.worldPoint(i) - center).length();
      EXPECT_NEAR(drawn / plain, 1.0f + spreadValue * float(i) / 16.0f, 1e-4f) << "point " << i;
    }
    group_->kill();
    Frame();
  }
}

TEST_F(Spiral, OpenHeadHasNoWidthAndNoAlpha) {
  tEftSpiral* task = Start([](FieldBlock& block) {
    block.Set<std::uint32_t>(spiral::kFlags, 0x10);
    block.Set<float>(spiral::kHeadWidthFrom, 10.0f).Set<float>(spiral::kHeadWidthTo, 10.0f);
  });
  ASSERT_NE(task, nullptr);
  for (int frame = 0; frame < 30; ++frame) Frame();
  tEftSpiral::PointSample samples[16];
  task->samplePoints(*Live(*task).front(), {0, 0, 1}, samples);
  EXPECT_EQ(samples[0].middle.a(), 0);
  EXPECT_EQ(samples[0].side, Ov::Vec3());
  EXPECT_EQ(samples[1].middle.a(), 238);  // 255 blended one fifteenth towards 0, truncated
  EXPECT_GT(samples[1].side.length(), 0.0f);
}

TEST_F(Spiral, WidthsAndTexturesChooseTheDraws) {
  using Ribbon = tEftSpiral::Ribbon;
  struct Case {
    const char* what;
    float head, tail;
    std::uint32_t flags, base, mask;
    bool lines;
    Ribbon ribbon;
  };
  const Case cases[] = {
      {"both widths 0", 0, 0, 0, 0, 0, true, Ribbon::kNone},
      {"defaults", 0, 15, 0, 0, 0, false, Ribbon::kUntextured},
      {"line strip as well", 0, 15, 0x4, 0, 0, true, Ribbon::kUntextured},
      {"screen picture", 0, 15, 0, 1, 0, false, Ribbon::kScreen},
      {"a texture", 0, 15, 0, 77, 0, false, Ribbon::kOneTexture},
      {"a mask", 0, 15, 0, 77, 5, false, Ribbon::kThreeTexture},
      {"refraction", 0, 15, 0x100, 77, 0, false, Ribbon::kRefraction},
      {"refraction without a texture", 0, 15, 0x100, 2, 0, false, Ribbon::kScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tEftSpiral* task = Start([&](FieldBlock& block) {
      block.Set<float>(spiral::kHeadWidthTo, c.head).Set<float>(spiral::kTailWidthTo, c.tail);
      block.Set<float>(spiral::kTailWidthFrom, c.tail);
      block.Set<std::uint32_t>(spiral::kFlags, c.flags);
      block.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, c.base);
      block.Set<std::uint32_t>(eft::Slot(1) + eft::kTextureId, c.mask);
    });
    ASSERT_NE(task, nullptr);
    const tEftSpiral::DrawPlan plan = task->drawPlan();
    EXPECT_EQ(plan.lines, c.lines);
    EXPECT_EQ(plan.ribbon, c.ribbon);
    EXPECT_EQ(task->usesScreenTexture(), c.ribbon == Ribbon::kRefraction);
    group_->kill();
    Frame();
  }
}

TEST_F(Spiral, WritesThreeVerticesAPointAndTheirTriangles) {
  tEftSpiral* task = Start([](FieldBlock& block) { block.Set<std::uint16_t>(eft::kPoolSize, 2); });
  ASSERT_NE(task, nullptr);
  for (int frame = 0; frame < 25; ++frame) Frame();
  ASSERT_EQ(Live(*task).size(), 2u);
  std::vector<std::uint16_t> indices(task->ribbonIndices);
  ASSERT_EQ(task->writeRibbonIndices(indices.data()), 2u * 15 * 12);
  const std::vector<std::uint16_t> firstSegment(indices.begin(), indices.begin() + 12);
  EXPECT_EQ(firstSegment, (std::vector<std::uint16_t>{1, 4, 0, 4, 3, 0, 0, 3, 2, 3, 5, 2}));
  EXPECT_EQ(indices[15 * 12], 48 + 1);  // the second trail starts after the first one's 48 vertices
  std::vector<Ov::VertexPositionColor> vertices(task->ribbonVertices);
  ASSERT_EQ(task->writeRibbon(vertices.data(), {0, 0, 1}), 96u);
  std::vector<std::uint16_t> lines(task->lineIndices);
  EXPECT_EQ(task->writeLineIndices(lines.data()), 2u * 15 * 2);
  // Middle, + edge, - edge: the edges straddle the middle.
  const Ov::Vec3 mid = vertices[30].position;
  EXPECT_LT(((vertices[31].position + vertices[32].position) * 0.5f - mid).length(), 1e-3f);
}

TEST_F(Spiral, CountChecksKeepTheBuffersDrawable) {
  vemra::assets::EffectDefinition definition;
  FieldBlock block = vemra::assets::EffectElement(Ov::kEftSpiral);
  block.Set<std::uint8_t>(spiral::kPointsMin, 0).Set<std::uint8_t>(spiral::kPointsMax, 200);
  block.Set<std::uint8_t>(spiral::kSubsteps, 0).Set<std::uint16_t>(eft::kPoolSize, 1000);
  definition.elements.push_back(block);
  const auto chain = Load(definition);
  const auto fields = Ov::ReadKindFields<Ov::cSpiralFields>(*chain->params[0]);
  EXPECT_EQ(fields.pointsMax, 128);
  EXPECT_EQ(fields.pointsMin, 1);
  EXPECT_EQ(fields.substeps, 1);
  EXPECT_EQ(Ov::EmitPart(*chain->params[0]).poolSize, 65535 / (3 * 128));
  // Such a spiral plays.
  ASSERT_NE(effect_->req(*chain, {}), nullptr);
  for (int frame = 0; frame < 3; ++frame) Frame();
}

}  // namespace
