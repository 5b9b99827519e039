// The debug primitives over the recording backend: what each writes and draws, which pass it is
// queued in, the collision shapes' outlines, and a frame's primitives freed by the drain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/runtime/collision/collision_shape.h"
#include "effects/runtime/debug/debug_drain.h"
#include "effects_runtime/debug_drawing_fixture.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
using Ov::Color;
using Ov::Vec3;
using Ov::VertexPositionColor;

struct Registration {
  std::uint8_t pass;
  std::uint16_t order;
  std::uint32_t mask;
  Ov::Object* object;
};

class DebugPrims : public effects_test::DebugDrawingTest {
 protected:
  // Records registrations instead of listing them.
  void RecordRegistrations() {
    graphics_->drawHook = [this](std::uint8_t pass, std::uint16_t order, std::uint32_t mask, Ov::DrawFunction,
                                 Ov::Object* object) {
      registrations_.push_back({pass, order, mask, object});
    };
  }
  void DrawQueued() {
    set_.log->Clear();
    Ov::DrainDebugDrawing(graphics_->drawList);
  }
  // The pixel program of the base untextured program under `blendMode` is bound.
  bool BoundWithBlendMode(std::uint8_t blendMode) const {
    return Bound().pixelShader == resources_->baseShaders[0]->pixelShaders[blendMode]->data->shader->shader;
  }
  static Color Rgb(const VertexPositionColor& v) {
    return Color::FromBytes(v.color.rgba[3], v.color.rgba[0], v.color.rgba[1], v.color.rgba[2]);
  }

  std::vector<Registration> registrations_;
};

TEST_F(DebugPrims, CircleOf16SegmentsClosesOnItsFirstVertex) {
  Ov::cPrimCircle circle;
  circle.centre = {10, 20, 30};
  circle.radius = 5;
  circle.colour = Color(0xFF102030u);
  circle.segments = 16;
  prims_->addCircle(circle, 0, 0);
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_TRUE(draws[0].indexed);
  EXPECT_EQ(draws[0].count, 32u);
  const auto indices = Indices(draws[0].indexOffset, 32);
  EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 16);  // 17 vertices
  const auto vertices = Vertices<VertexPositionColor>(draws[0].vertexOffset, 17);
  EXPECT_EQ(vertices[0].position, vertices[16].position);
  for (const VertexPositionColor& v : vertices) {
    EXPECT_NEAR((v.position - circle.centre).length(), 5.0f, 1e-4f);
    EXPECT_NEAR(v.position.z, 30.0f, 1e-4f);  // no camera: facing -z
    EXPECT_EQ(Rgb(v), circle.colour);
  }
  EXPECT_NEAR(vertices[4].position.x, 15.0f, 1e-4f);  // a quarter turn: sin 90
  EXPECT_TRUE(BoundWithBlendMode(0));
  EXPECT_EQ(Bound().rasterizer, Gfx::State().states.rasterizer[0]);
}

TEST_F(DebugPrims, CapsuleWithCoincidentEndsIsA16SegmentCircle) {
  Ov::cPrimCapsule capsule;
  capsule.a = capsule.b = {1, 2, 3};
  capsule.radius = 4;
  capsule.colour = Color(0xFFFFFFFFu);
  prims_->addCapsule(capsule, 0, 0);
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 32u);
  for (const auto& v : Vertices<VertexPositionColor>(draws[0].vertexOffset, 17))
    EXPECT_NEAR((v.position - capsule.a).length(), 4.0f, 1e-4f);
  // No radius: nothing at all.
  capsule.radius = 0;
  prims_->addCapsule(capsule, 0, 0);
  DrawQueued();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(DebugPrims, CapsuleDrawsTwoSidesAndTwoHalfCircles) {
  Ov::cPrimCapsule capsule;
  capsule.a = {0, 0, 0};
  capsule.b = {10, 0, 0};
  capsule.radius = 2;
  capsule.colour = Color(0x80FFFFFFu);
  prims_->addCapsule(capsule, 0, 0);
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_FALSE(draws[0].indexed);
  EXPECT_EQ(draws[0].count, 4u);
  // Without a camera the viewer looks along +z: the sides lie at y = +-2.
  const auto sides = Vertices<VertexPositionColor>(draws[0].vertexOffset, 4);
  EXPECT_NEAR(std::fabs(sides[0].position.y), 2.0f, 1e-5f);
  EXPECT_NEAR(sides[0].position.y + sides[2].position.y, 0.0f, 1e-5f);
  EXPECT_EQ(sides[1].position.x, 10.0f);
  for (int end = 1; end <= 2; ++end) {
    EXPECT_EQ(draws[end].count, 12u);
    const auto arc = Vertices<VertexPositionColor>(draws[end].vertexOffset, 7);
    const Vec3 centre = end == 1 ? capsule.b : capsule.a;
    const float outwards = end == 1 ? 1.0f : -1.0f;
    EXPECT_NEAR(arc[3].position.x, centre.x + 2 * outwards, 1e-5f);  // the tip bulges away
    EXPECT_NEAR(arc[0].position.x, centre.x, 1e-5f);
    for (const auto& v : arc) EXPECT_NEAR((v.position - centre).length(), 2.0f, 1e-5f);
  }
  EXPECT_TRUE(BoundWithBlendMode(2));
}

TEST_F(DebugPrims, LineWithOneTranslucentColourBlendsAdditively) {
  prims_->opaquePass = 1;
  prims_->blendPass = 2;
  RecordRegistrations();
  Ov::cPrimLine line;
  line.a = {0, 0, 0};
  line.b = {1, 1, 1};
  line.colourA = Color(0xFFFF0000u);
  line.colourB = Color(0x7F00FF00u);
  prims_->addLine(line);
  line.colourB = Color(0xFF00FF00u);
  prims_->addLine(line);
  ASSERT_EQ(registrations_.size(), 2u);
  EXPECT_EQ(registrations_[0].pass, 2);
  EXPECT_EQ(registrations_[1].pass, 1);
  set_.log->Clear();
  prims_->prims[0]->draw();
  EXPECT_TRUE(BoundWithBlendMode(2));
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 2u);
  const auto ends = Vertices<VertexPositionColor>(draws[0].vertexOffset, 2);
  EXPECT_EQ(Rgb(ends[0]), Color(0xFFFF0000u));
  EXPECT_EQ(Rgb(ends[1]), Color(0x7F00FF00u));
  prims_->prims[1]->draw();
  EXPECT_TRUE(BoundWithBlendMode(0));
}

TEST_F(DebugPrims, PassOrderAndMaskFollowTheKindOfPrimitive) {
  prims_->rectPass = 1;
  prims_->opaquePass = 2;
  prims_->blendPass = 3;
  prims_->overlayPass = 4;
  RecordRegistrations();
  Ov::cPrim2Rect rect;
  rect.colour = Color(0x80FFFFFFu);
  prims_->add2Rect(rect);
  Ov::cPrimPivot pivot;
  prims_->addPivot(pivot);
  Ov::cPrimCylinder cylinder;
  cylinder.colour = Color(0x10FFFFFFu);
  cylinder.flags = Ov::iPrim::kOverlay;
  prims_->addCylinder(cylinder);
  Ov::cPrimCircleWay way;
  way.colour = Color(0x10FFFFFFu);
  prims_->addCircleWay(way);
  Ov::cPrimCircle circle;
  prims_->addCircle(circle, 7, 0x4);
  prims_->addCircle(circle, 0, 0);
  const std::vector<std::pair<int, int>> passAndOrder = {{1, 1}, {2, 0}, {4, 0}, {3, 0}, {3, 7}, {3, 0}};
  ASSERT_EQ(registrations_.size(), passAndOrder.size());
  for (std::size_t i = 0; i < passAndOrder.size(); ++i) {
    EXPECT_EQ(registrations_[i].pass, passAndOrder[i].first) << i;
    EXPECT_EQ(registrations_[i].order, passAndOrder[i].second) << i;
    EXPECT_EQ(registrations_[i].object, prims_->prims[i].get()) << i;
    EXPECT_EQ(registrations_[i].mask, i == 4 ? 0x4u : 0x1u) << i;
  }
}

TEST_F(DebugPrims, CylinderJoinsTwoRingsWithSideEdges) {
  Ov::cPrimCylinder cylinder;
  cylinder.centre = {0, 0, 0};
  cylinder.axis = {0, 0, 2};
  cylinder.radius = 3;
  cylinder.height = 4;
  cylinder.colour = Color(0xFFFFFFFFu);
  cylinder.segments = 8;
  prims_->addCylinder(cylinder);
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].count, 48u);
  const auto indices = Indices(draws[0].indexOffset, 48);
  const std::vector<std::uint16_t> evenRing = {0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 0};
  const std::vector<std::uint16_t> oddRing = {1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15, 1};
  const std::vector<std::uint16_t> sides = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 16), evenRing);
  EXPECT_EQ(std::vector<std::uint16_t>(indices.begin() + 16, indices.begin() + 32), oddRing);
  EXPECT_EQ(std::vector<std::uint16_t>(indices.begin() + 32, indices.end()), sides);
  const auto vertices = Vertices<VertexPositionColor>(draws[0].vertexOffset, 16);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_NEAR(vertices[i].position.z, i % 2 == 0 ? 2.0f : -2.0f, 1e-5f) << i;
    const float x = vertices[i].position.x, y = vertices[i].position.y;
    EXPECT_NEAR(x * x + y * y, 9.0f, 1e-4f) << i;
  }
}

TEST_F(DebugPrims, PivotDrawsTheMatrixAxesInRedGreenBlue) {
  Ov::cPrimPivot pivot;
  pivot.matrix = Ov::Matrix::Identity();
  pivot.matrix.m[0][0] = 5;  // rows are normalised
  pivot.matrix.m[1][0] = 1, pivot.matrix.m[1][1] = 1;
  pivot.matrix.setTranslation({1, 2, 3});
  pivot.size = 10;
  prims_->addPivot(pivot);
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FALSE(draws[0].indexed);
  EXPECT_EQ(draws[0].count, 6u);
  const auto v = Vertices<VertexPositionColor>(draws[0].vertexOffset, 6);
  const float d = 10 / std::sqrt(2.0f);
  const Vec3 tips[3] = {{11, 2, 3}, {1 + d, 2 + d, 3}, {1, 2, 13}};
  const Color colours[3] = {Color(0xFFFF0000u), Color(0xFF00FF00u), Color(0xFF0000FFu)};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(v[2 * k].position, Vec3(1, 2, 3)) << k;
    EXPECT_NEAR((v[2 * k + 1].position - tips[k]).length(), 0.0f, 1e-5f) << k;
    EXPECT_EQ(Rgb(v[2 * k]), colours[k]) << k;
    EXPECT_EQ(Rgb(v[2 * k + 1]), colours[k]) << k;
  }
  EXPECT_TRUE(BoundWithBlendMode(2));  // opaque, yet always blended
}

TEST_F(DebugPrims, RectangleIsAScreenStripScaledFromTheReferenceHeight) {
  Ov::cPrim2Rect rect;
  rect.x = 10, rect.y = 20, rect.width = 100, rect.height = 50;
  rect.colour = Color(0xFFFFFFFFu);
  prims_->add2Rect(rect);
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 4u);
  const auto v = Vertices<VertexPositionColor>(draws[0].vertexOffset, 4);
  EXPECT_EQ(v[0].position, Vec3(15, 30, 0));
  EXPECT_EQ(v[3].position, Vec3(165, 105, 0));
  EXPECT_EQ(v[1].position, Vec3(165, 30, 0));
  EXPECT_EQ(v[2].position, Vec3(15, 105, 0));
}

TEST_F(DebugPrims, CollisionShapesQueueTheirOutlinesInTheirStateColour) {
  RecordRegistrations();
  Ov::cCollisionSphere sphere(3, Ov::cAttachment(Vec3{1, 2, 3}));
  Ov::cCollisionLine line(1, Ov::cAttachment(Vec3{0, 0, 0}), Ov::cAttachment(Vec3{5, 0, 0}));
  sphere.debugDrawState(0);
  sphere.active = 0;
  sphere.debugDrawState(0x8);
  line.debugDrawState(0);
  const Color white(0x80FFFFFFu);
  line.debugDraw(&white, true, 0x2);
  line.enabled = 0;
  line.debugDrawState(0);  // disabled: nothing
  ASSERT_EQ(prims_->prims.size(), 4u);
  const auto& live = static_cast<const Ov::cPrimCircle&>(*prims_->prims[0]);
  EXPECT_EQ(live.centre, Vec3(1, 2, 3));
  EXPECT_EQ(live.radius, 3.0f);
  EXPECT_EQ(live.segments, 16);
  EXPECT_EQ(live.colour, Color(0xFFFF0000u));
  EXPECT_EQ(static_cast<const Ov::cPrimCircle&>(*prims_->prims[1]).colour, Color(0xFF0000FFu));
  EXPECT_EQ(registrations_[1].mask, 0x8u);
  const auto& capsule = static_cast<const Ov::cPrimCapsule&>(*prims_->prims[2]);
  EXPECT_EQ(capsule.b, Vec3(5, 0, 0));
  EXPECT_EQ(capsule.colour, Color(0xFFFF0000u));
  EXPECT_EQ(registrations_[3].order, 1);
  EXPECT_EQ(registrations_[3].mask, 0x2u);
}

TEST_F(DebugPrims, DrainDrawsTheFrameThenFreesIt) {
  Ov::cPrimLine line;
  line.colourA = line.colourB = Color(0xFFFFFFFFu);
  for (int i = 0; i < 3; ++i) prims_->addLine(line);
  EXPECT_EQ(prims_->prims.size(), 3u);
  EXPECT_EQ(graphics_->drawList.count, 3);
  DrawQueued();
  EXPECT_EQ(Draws().size(), 3u);
  EXPECT_TRUE(prims_->prims.empty());
  EXPECT_EQ(graphics_->drawList.count, 0);
  // The next frame starts empty and draws only its own.
  prims_->addLine(line);
  DrawQueued();
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(DebugPrims, AddsAndPrintsFromManyThreadsAllLand) {
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      Ov::cPrimLine line;
      line.colourA = line.colourB = Color(0xFFFFFFFFu);
      for (int i = 0; i < kEach; ++i) {
        line.a.x = float(t * kEach + i);
        prims_->addLine(line);
        printer_->printf("%d", i);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(prims_->prims.size(), std::size_t(kThreads * kEach));
  EXPECT_EQ(printer_->commands.size(), std::size_t(kThreads * kEach));
  EXPECT_EQ(graphics_->drawList.count, 2 * kThreads * kEach);
}

}  // namespace
