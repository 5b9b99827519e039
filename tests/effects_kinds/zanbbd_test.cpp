// ZANBBD: the counts and index list, the slide and the head insert, the restart on jumps, the taper,
// the open head, the choice of form, and the fade-out modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "effects/kinds/trail/eft_zanbbd.h"
#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "trail_fixture.h"

namespace {

namespace eft = vemra::assets::eft;
namespace zanbbd = vemra::assets::eft::zanbbd;
using effects_test::TrailEngine;
using Ov::tEftZanbbd;
using vemra::assets::FieldBlock;

class Zanbbd : public TrailEngine {
 protected:
  tEftZanbbd* Start(const std::function<void(FieldBlock&)>& edit = {}) {
    group_ = Play(Ov::kEftZanbbd, edit);
    return group_ ? dynamic_cast<tEftZanbbd*>(group_->tasks.at(0)) : nullptr;
  }
  // One frame with the effect moved to x.
  void MoveTo(float x) {
    group_->attachment.offset = Ov::Vec3(x, 0, 0);
    Frame();
  }
  static std::vector<float> Xs(const tEftZanbbd& task, std::size_t count) {
    std::vector<float> xs;
    for (std::size_t i = 0; i < count; ++i) xs.push_back(task.trail.points[i].x);
    return xs;
  }

  Ov::cEftGroup* group_ = nullptr;
};

TEST_F(Zanbbd, CountsAndIndexList) {
  struct Case {
    std::uint8_t segments, subdivisions;
    std::uint32_t flags;
    std::uint32_t points, vertices, indices;
  };
  const Case cases[] = {
      {16, 1, 0, 17, 51, 192},           {16, 1, 0x4, 17, 68, 237},
      {16, 4, 0, 65, 195, 768},          {0, 0, 0, 2, 6, 12},  // both clamped to 1
      {255, 255, 0, 3826, 11478, 45900},  // segments clamped to 15: the length stays drawable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.segments) << " x " << int(c.subdivisions));
    tEftZanbbd* task = Start([&](FieldBlock& block) {
      block.Set<std::uint8_t>(zanbbd::kSegments, c.segments)
          .Set<std::uint8_t>(zanbbd::kSubdivisions, c.subdivisions);
      block.Set<std::uint32_t>(zanbbd::kFlags, c.flags);
    });
    ASSERT_NE(task, nullptr);
    Frame();
    EXPECT_EQ(task->pointCount, c.points);
    EXPECT_EQ(task->vertexCount, c.vertices);
    EXPECT_EQ(task->indexCount, c.indices);
    ASSERT_EQ(task->indices.size(), c.indices);
    const std::vector<std::uint16_t> first(task->indices.begin(), task->indices.begin() + 12);
    EXPECT_EQ(first, (std::vector<std::uint16_t>{0, 3, 1, 3, 4, 1, 2, 5, 0, 5, 3, 0}));
    if (c.flags & 0x4) {
      EXPECT_EQ(task->indices[192], 51);  // the cap's fan starts at its centre
      EXPECT_EQ(task->indices.back(), 51 + 16);
      // Forms without the cap leave its indices out of their draw.
      EXPECT_EQ(task->drawnIndices(tEftZanbbd::Form::kPlain), 237u);
      EXPECT_EQ(task->drawnIndices(tEftZanbbd::Form::kTextured), 192u);
      EXPECT_EQ(task->drawnIndices(tEftZanbbd::Form::kDistortion), 192u);
    }
    group_->kill();
    Frame();
  }
}

TEST_F(Zanbbd, FollowsTheHeadAndSlidesOlderPointsBack) {
  tEftZanbbd* task = Start();
  ASSERT_NE(task, nullptr);
  for (int frame = 0; frame <= 4; ++frame) MoveTo(10.0f * float(frame));
  EXPECT_EQ(Xs(*task, 6), (std::vector<float>{40, 30, 20, 10, 0, 0}));
  // Delta 2: two slides, one new head.
  effect_->timeScale = 2.0f;
  MoveTo(50);
  effect_->timeScale = 1.0f;
  EXPECT_EQ(Xs(*task, 7), (std::vector<float>{50, 40, 30, 30, 20, 10, 0}));
}

TEST_F(Zanbbd, TheFlowDrawsAStillTrailOutAlongY) {
  tEftZanbbd* task = Start([](FieldBlock& block) { block.Set<float>(zanbbd::kFlow, 4.0f); });
  ASSERT_NE(task, nullptr);
  for (int frame = 0; frame < 8; ++frame) MoveTo(0.0f);
  // Collapsed points have no direction and slide along (0, 1, 0): away from the head, in order.
  const auto& p = task->trail.points;
  EXPECT_EQ(p[1].y, 0.0f);
  for (std::size_t i = 2; i < p.size(); ++i) {
    EXPECT_EQ(p[i].x, 0.0f);
    EXPECT_GE(p[i].y, p[i - 1].y) << i;
  }
  EXPECT_GT(p[8].y, 8.0f);
}

// The window over the points' storage: every shift, also the ones that take the points back to the end
// of the storage, leaves the points a plain move of every point would.
TEST(TrailPoints, ShiftsMatchMovingEveryPoint) {
  struct Case {
    std::uint32_t count, places;
  };
  const Case cases[] = {{2, 1}, {17, 1}, {65, 4}, {66, 7}, {9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " points, shifts of " << c.places);
    Ov::cTrailPoints points;
    points.assign(c.count, Ov::Vec3(-1, -1, -1));
    std::vector<Ov::Vec3> moved(c.count, Ov::Vec3(-1, -1, -1));
    float next = 0.0f;
    // Enough frames for the window to reach the front of the storage three times.
    for (std::uint32_t frame = 0; frame < 12 * c.count / c.places + 3; ++frame) {
      points.shiftBack(c.places);
      std::memmove(moved.data() + c.places, moved.data(), (c.count - c.places) * sizeof(Ov::Vec3));
      for (std::uint32_t k = 0; k < c.places; ++k, ++next) {
        points[k] = Ov::Vec3(next, -next, 0.5f * next);
        moved[k] = points[k];
      }
      ASSERT_EQ(std::memcmp(points.begin(), moved.data(), c.count * sizeof(Ov::Vec3)), 0)
          << "frame " << frame;
    }
  }
}

TEST(PointTrail, ShiftsCarryTheForceShareOncePerShift) {
  struct Case {
    std::uint8_t subdivisions;
    std::size_t count;
    bool force;
    std::vector<float> xs;
  };
  // Points at x = 0, 1, 2, ...; the share is 10 along x.
  const Case cases[] = {
      {2, 6, true, {0, 1, 11, 21, 22, 23}},
      {2, 6, false, {0, 1, 1, 1, 2, 3}},
      {4, 3, true, {0, 1, 11}},  // more shifts than points behind point 1
      {1, 4, true, {0, 1, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.subdivisions) << " shifts of " << c.count);
    Ov::cPointTrail trail;
    trail.resize(std::uint32_t(c.count));
    for (std::size_t i = 0; i < c.count; ++i) trail.points[i] = Ov::Vec3(float(i), 0, 0);
    trail.slide(c.subdivisions, 0.0f, 1.0f, Ov::Vec3(10, 0, 0), c.force);
    std::vector<float> xs;
    for (const Ov::Vec3& p : trail.points) xs.push_back(p.x);
    EXPECT_EQ(xs, c.xs);
  }
}
// The insert writes the head and the spline points behind it (the share from the second on), each the
// floats of the Vec3 arithmetic, and not one byte further.
TEST(PointTrail, InsertWritesTheSplinePointsOnly) {
  const Ov::Vec3 previous(-2, 4, 1), now(3, -0.0f, 2), older(-1.5f, 3.25f, -0.0f),
      share(0.25f, -0.5f, 0.125f);
  const Ov::Vec3 untouched(77, 88, 99);
  for (std::uint8_t subdivisions : {2, 3, 4, 5, 7}) {
    for (std::uint32_t count : {2u, std::uint32_t(subdivisions), subdivisions + 1u, subdivisions + 3u, 65u}) {
      for (bool force : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << int(subdivisions) << " subdivisions of " << count << " points, force " << force);
        Ov::cPointTrail trail;
        trail.resize(count);
        for (Ov::Vec3& p : trail.points) p = untouched;
        trail.follow(older);
        trail.follow(previous);
        const Ov::Vec3 moved = trail.followAndInsert(now, subdivisions, share, force);
        const Ov::Vec3 expectedMove = now - untouched;
        EXPECT_EQ(std::memcmp(&moved, &expectedMove, sizeof moved), 0);
        EXPECT_EQ(std::memcmp(&trail.points[0], &now, sizeof now), 0);
        const std::uint32_t filled = std::min<std::uint32_t>(subdivisions, count - 1);
        for (std::uint32_t j = 0; j < filled; ++j) {
          const float t = float(j) / float(subdivisions);
          Ov::Vec3 expected = previous * (t * (1.0f - t) + 0.5f) + now * (0.5f * (1.0f - t) * (1.0f - t)) +
                              older * (0.5f * t * t);
          if (force && j >= 1) expected += share;
          EXPECT_EQ(std::memcmp(&trail.points[1 + j], &expected, sizeof expected), 0) << "point " << 1 + j;
        }
        for (std::uint32_t k = filled + 1; k < count; ++k)
          EXPECT_EQ(std::memcmp(&trail.points[k], &untouched, sizeof untouched), 0) << "point " << k;
      }
    }
  }
}

// The combined step leaves out writes the insert repeats: its points, history and answer must be the
// bytes of the separate slides and insert, on every path (shift, flow, force, short trails, no slide).
TEST(PointTrail, SlideAndInsertEqualsSlidesThenInsert) {
  struct Case {
    std::uint32_t count;
    std::uint8_t subdivisions;
    std::uint32_t slides;
    float flow;
    bool force, follow;
  };
  const Case cases[] = {
      {65, 4, 1, 0, false, true}, {65, 4, 1, 0, true, true},  {65, 4, 2, 0, false, true},
      {65, 4, 0, 0, false, true}, {65, 4, 1, 3, false, true}, {65, 4, 1, 3, true, false},
      {9, 7, 1, 0, true, true},   {8, 7, 1, 0, false, true},  {5, 4, 1, 0, true, true},
      {3, 2, 1, 0, false, false}, {2, 1, 1, 0, true, true},   {17, 1, 3, 0, true, true},
      {66, 5, 1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " points, " << int(c.subdivisions) << " subdivisions, "
                                    << c.slides << " slides, flow " << c.flow << ", force " << c.force);
    Ov::cPointTrail apart, together;
    for (Ov::cPointTrail* trail : {&apart, &together}) {
      trail->resize(c.count);
      // Uneven points with a negative zero, and a history, as a moving trail has them.
      for (std::uint32_t i = 0; i < c.count; ++i)
        trail->points[i] = Ov::Vec3(-0.0f + float(i * i) * 0.37f, 1.5f - float(i) * 0.9f, float(i % 3));
      trail->follow(Ov::Vec3(-2, 4, 1));
      trail->follow(Ov::Vec3(-1, 3, 0.5f));
    }
    const Ov::Vec3 share(0.25f, -0.5f, 0.125f), next(3, -0.0f, 2);
    for (std::uint32_t n = 0; n < c.slides; ++n) apart.slide(c.subdivisions, c.flow, 1.0f, share, c.force);
    const Ov::Vec3 moved = c.follow ? apart.followAndInsert(next, c.subdivisions, share, c.force)
                                    : apart.insert(c.subdivisions, share, c.force);
    const Ov::Vec3 movedTogether = together.slideAndInsert(c.slides, c.follow ? &next : nullptr,
                                                           c.subdivisions, c.flow, 1.0f, share, c.force);
    EXPECT_EQ(std::memcmp(&moved, &movedTogether, sizeof moved), 0);
    EXPECT_EQ(std::memcmp(apart.points.begin(), together.points.begin(), c.count * sizeof(Ov::Vec3)), 0);
    const auto same = [](const Ov::Vec3& a, const Ov::Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(apart.head, together.head));
    EXPECT_TRUE(same(apart.previousHead, together.previousHead));
    EXPECT_TRUE(same(apart.olderHead, together.olderHead));
  }
}

TEST_F(Zanbbd, EachDrawTakesTheFrameWidthsAndColours) {
  // Three points, full from the second frame, fading out from the third: the length changes, then
  // only the fade.
  tEftZanbbd* task = Start([](FieldBlock& block) {
    block.Set<std::int16_t>(eft::kFadeIn, 0)
        .Set<std::int16_t>(eft::kKeep, 2)
        .Set<std::int16_t>(eft::kFadeOut, 8);
    block.Set<float>(zanbbd::kFarWidth, 10.0f).Set<std::uint8_t>(zanbbd::kSegments, 2);
  });
  ASSERT_NE(task, nullptr);
  std::vector<Ov::VertexPositionColor> vertices;
  for (int frame = 0; frame < 7; ++frame) {  // the task lives 10 frames
    SCOPED_TRACE(frame);
    MoveTo(10.0f * float(frame));
    vertices.resize(task->vertexCount);  // counted by the first frame
    task->writeVertices(Ov::TrailForm::kPlain, vertices.data(), Ov::Vec3(0, 0, 1));
    const std::uint32_t e = task->effectiveLength();
    for (std::uint32_t k : {1u, 2u}) {
      const Ov::Color edge = task->getPointColor(task->fields.edgeHead, task->fields.edgeFar, k, e);
      const Ov::Color centre = task->getPointColor(task->fields.centerHead, task->fields.centerFar, k, e);
      EXPECT_EQ(vertices[3 * k].color.rgba[3], centre.a()) << k;
      EXPECT_EQ(vertices[3 * k + 1].color.rgba[3], edge.a()) << k;
      EXPECT_FLOAT_EQ(vertices[3 * k + 1].position.y - vertices[3 * k].position.y,
                      task->getSideOffset(k, e, Ov::Vec3(0, 0, 1)).first.y)
          << k;
    }
  }
}

TEST_F(Zanbbd, EveryVertexIsItsPointAndSideOffset) {
  // 17 points, a length that leaves a part of four at the end, on a path that stops now and then:
  // segments inside the trail shrink to nothing, where a point takes the direction of the next
  // longer segment. Every vertex is checked to the bit against the per-point functions.
  tEftZanbbd* task = Start([](FieldBlock& block) { block.Set<float>(zanbbd::kFarWidth, 10.0f); });
  ASSERT_NE(task, nullptr);
  const Ov::Vec3 view(0.0f, 0.6f, 0.8f);
  std::vector<Ov::VertexPositionColor> vertices;
  for (int frame = 0; frame < 30; ++frame) {
    SCOPED_TRACE(frame);
    const int moved = frame - frame / 4 - (frame % 7 == 3 ? 1 : 0);  // every fourth frame stands still
    group_->attachment.offset = Ov::Vec3(10.0f * float(moved), 3.0f * float(moved % 5), 0.0f);
    Frame();
    vertices.assign(task->vertexCount, {});
    task->writeVertices(Ov::TrailForm::kPlain, vertices.data(), view);
    const std::uint32_t e = task->effectiveLength();
    for (std::uint32_t k = 0; k < task->pointCount; ++k) {
      const Ov::Vec3 p = task->trail.points[k];
      const Ov::Vec3 side = task->getSideOffset(k, e, view).first;
      const Ov::Vec3 expected[3] = {p, p + side, p - side};
      const Ov::VertexColor centre(
          task->getPointColor(task->fields.centerHead, task->fields.centerFar, k, e));
      const Ov::VertexColor edge(task->getPointColor(task->fields.edgeHead, task->fields.edgeFar, k, e));
      for (int c = 0; c < 3; ++c) {
        const Ov::VertexPositionColor& v = vertices[3 * k + c];
        EXPECT_TRUE(v.position.x == expected[c].x && v.position.y == expected[c].y &&
                    v.position.z == expected[c].z)
            << "point " << k << " corner " << c;
        const Ov::VertexColor& color = c == 0 ? centre : edge;
        EXPECT_TRUE(std::equal(std::begin(v.color.rgba), std::end(v.color.rgba), std::begin(color.rgba)))
            << "point " << k << " corner " << c;
      }
    }
  }
}

TEST_F(Zanbbd, JumpsRestartTheTrail) {
  tEftZanbbd* task = Start();
  ASSERT_NE(task, nullptr);
  Ov::sCamera cameras;
  Ov::tCamera camera(&cameras);  // range 500
  for (int frame = 0; frame <= 3; ++frame) MoveTo(10.0f * float(frame));
  MoveTo(30.0f + 499.0f);
  EXPECT_FLOAT_EQ(task->trail.points[1].x, 30.0f);
  MoveTo(529.0f + 500.0f);
  for (const Ov::Vec3& p : task->trail.points) EXPECT_FLOAT_EQ(p.x, 1029.0f);
}

TEST_F(Zanbbd, TaperAndOpenHead) {
  tEftZanbbd* task = Start([](FieldBlock& block) { block.Set<std::uint32_t>(zanbbd::kFlags, 0x8 | 0x1); });
  ASSERT_NE(task, nullptr);
  for (int frame = 0; frame < 25; ++frame) MoveTo(10.0f * float(frame));
  ASSERT_EQ(task->effectiveLength(), 17u);
  EXPECT_FLOAT_EQ(task->width(0, 17), 0.0f);
  EXPECT_FLOAT_EQ(task->width(4, 17), 30.0f * 12.0f / 16.0f * 0.5f);
  EXPECT_FLOAT_EQ(task->width(8, 17), 15.0f);  // the full tent on the blended width
  EXPECT_FLOAT_EQ(task->width(16, 17), 0.0f);
  EXPECT_EQ(task->getPointColor(0xFFFFFFFF, 0xFFFFFFFF, 0, 17).a(), 0);
  EXPECT_EQ(task->getPointColor(0xFFFFFFFF, 0xFFFFFFFF, 1, 17).a(), 255);
}

TEST_F(Zanbbd, TextureIdsChooseTheForm) {
  using Form = tEftZanbbd::Form;
  struct Case {
    std::uint32_t base, mask, flow, flags;
    Form form;
  };
  const Case cases[] = {{0, 0, 0, 0, Form::kPlain},        {1, 0, 0, 0, Form::kScreen},
                        {9, 0, 0, 0, Form::kTextured},     {9, 4, 0, 0, Form::kMultiTexture},
                        {0, 0, 4, 0, Form::kMultiTexture}, {9, 4, 0, 0x80, Form::kDistortion},
                        {2, 0, 0, 0x80, Form::kScreen}};
  for (const Case& c : cases) {
    tEftZanbbd* task = Start([&](FieldBlock& block) {
      block.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, c.base);
      block.Set<std::uint32_t>(eft::Slot(1) + eft::kTextureId, c.mask);
      block.Set<std::uint32_t>(eft::Slot(2) + eft::kTextureId, c.flow);
      block.Set<std::uint32_t>(zanbbd::kFlags, c.flags);
    });
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->form(), c.form) << c.base << " " << c.mask << " " << c.flow;
    group_->kill();
    Frame();
  }
}

TEST_F(Zanbbd, FadeOutModes) {
  struct Case {
    std::uint32_t flags;
    float head;  // point 0 and point 3 after four frames of fade-out, less the head where it began
    float point3;
  };
  // The effect moves 10 a frame until the fade-out, then once more and stops.
  const Case cases[] = {
      {0x00, 10, 10},  // follows the effect
      {0x10, 0, -10},  // the head holds; the trail slides up to the span behind it
      {0x20, 0, -30},  // nothing moves
      {0x40, 40, 10},  // coasts on its last velocity, 10 a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    tEftZanbbd* task = Start([&](FieldBlock& block) { block.Set<std::uint32_t>(zanbbd::kFlags, c.flags); });
    ASSERT_NE(task, nullptr);
    int frame = 0;
    for (; task->phase < Ov::tEftBase::kFadeOut; ++frame) MoveTo(10.0f * float(frame));
    const float start = task->trail.points[0].x;
    for (int more = 0; more < 4; ++more) MoveTo(start + 10.0f);
    EXPECT_FLOAT_EQ(task->trail.points[0].x - start, c.head);
    EXPECT_FLOAT_EQ(task->trail.points[3].x - start, c.point3);
    group_->kill();
    Frame();
  }
}

}  // namespace
