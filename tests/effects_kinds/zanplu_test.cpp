// ZANPLU: a task without two line trails ends with its timeline; two lines keep or close their
// spacing by the width ratio; the fade-out holds.

#include <gtest/gtest.h>

#include <vector>

#include "effects/kinds/trail/eft_zanplu.h"
#include "trail_fixture.h"

namespace {

namespace zanplu = vemra::assets::eft::zanplu;
using effects_test::TrailEngine;
using Ov::tEftZanplu;
using vemra::assets::FieldBlock;

class Zanplu : public TrailEngine {
 protected:
  // A task with `lineCount` lines 100 apart along y.
  tEftZanplu* Start(unsigned lineCount, const std::function<void(FieldBlock&)>& edit = {}) {
    group_ = Play(Ov::kEftZanplu, edit);
    if (!group_) return nullptr;
    auto* task = dynamic_cast<tEftZanplu*>(group_->tasks.at(0));
    for (unsigned i = 0; i < lineCount; ++i)
      EXPECT_TRUE(task->addLineTrail(Ov::cAttachment(Ov::Vec3(0, 100.0f * float(i), 0)),
                                     Ov::Color(0xFFFFFFFF), Ov::Color(0x00FFFFFF)));
    return task;
  }
  // One frame with every line moved to x.
  void MoveTo(tEftZanplu& task, float x) {
    for (const auto& line : task.lines) line->attachment.offset.x = x;
    Frame();
  }
  std::vector<Ov::VertexPositionColor> Vertices(const tEftZanplu& task) const {
    std::vector<Ov::VertexPositionColor> vertices(task.vertexCount);
    task.writeVertices(Ov::TrailForm::kPlain, vertices.data());
    return vertices;
  }

  Ov::cEftGroup* group_ = nullptr;
};

TEST_F(Zanplu, WithoutTwoLinesItNeitherMovesNorOutlivesItsTimeline) {
  for (unsigned lineCount : {0u, 1u}) {
    SCOPED_TRACE(lineCount);
    tEftZanplu* task = Start(lineCount);
    ASSERT_NE(task, nullptr);
    const std::int32_t id = group_->id;
    for (int frame = 0; frame < 30; ++frame) MoveTo(*task, 10.0f * float(frame));
    EXPECT_FLOAT_EQ(task->fade, 1.0f);
    if (lineCount == 1) {
      EXPECT_EQ(task->lines[0]->trail.points[0], Ov::Vec3());
    }
    // The timeline is 60 frames; the group goes once its task has ended.
    for (int frame = 0; frame < 35; ++frame) Frame();
    EXPECT_EQ(effect_->find(id), nullptr);
  }
}

TEST_F(Zanplu, TheWidthRatioPullsLinesTowardsLineZero) {
  struct Case {
    float ratio;
    float farGap;  // between the two lines' vertices at the far end
  };
  for (const Case c : {Case{1.0f, 100.0f}, Case{0.0f, 0.0f}, Case{0.5f, 50.0f}}) {
    SCOPED_TRACE(c.ratio);
    tEftZanplu* task = Start(2, [&](FieldBlock& block) { block.Set<float>(zanplu::kWidthRatio, c.ratio); });
    ASSERT_NE(task, nullptr);
    for (int frame = 0; frame < 20; ++frame) MoveTo(*task, 10.0f * float(frame));
    ASSERT_EQ(task->effectiveLength(), 17u);
    const auto vertices = Vertices(*task);
    ASSERT_EQ(vertices.size(), 34u);
    EXPECT_EQ(task->indexCount, 16u * 6);
    // At the head the lines keep their spacing; at the far end the gap is the ratio's.
    EXPECT_FLOAT_EQ(vertices[1].position.y - vertices[0].position.y, 100.0f);
    EXPECT_NEAR(vertices[33].position.y - vertices[32].position.y, c.farGap, 1e-3f);
    EXPECT_FLOAT_EQ(vertices[33].position.x, vertices[32].position.x);
    EXPECT_EQ(vertices[0].color.rgba[3], 255);
    EXPECT_EQ(vertices[33].color.rgba[3], 0);
    group_->kill();
    Frame();
  }
}

TEST_F(Zanplu, FadeOutHoldsTheHeadsOrEverything) {
  struct Case {
    std::uint32_t flags;
    bool headsMove, trailsMove;
  };
  for (const Case c : {Case{0, true, true}, Case{0x8, false, true}, Case{0x10, false, false}}) {
    SCOPED_TRACE(c.flags);
    tEftZanplu* task =
        Start(2, [&](FieldBlock& block) { block.Set<std::uint32_t>(zanplu::kFlags, c.flags); });
    ASSERT_NE(task, nullptr);
    int frame = 0;
    for (; task->phase < Ov::tEftBase::kFadeOut; ++frame) MoveTo(*task, 10.0f * float(frame));
    const Ov::cTrailPoints& points = task->lines[1]->trail.points;
    const std::vector<Ov::Vec3> before(points.begin(), points.end());
    MoveTo(*task, 10.0f * float(frame));
    const Ov::cTrailPoints& after = points;
    EXPECT_EQ(after[0] != before[0], c.headsMove);
    EXPECT_EQ(after[5] != before[5], c.trailsMove);
    group_->kill();
    Frame();
  }
}

}  // namespace
