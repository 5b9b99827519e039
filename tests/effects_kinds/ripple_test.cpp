// RIPPLE over the recording backend: the ring's index list and vertices, its curves and radius over the
// life, the planes, when it draws, and the constants it hands its program.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/screen/eft_ripple.h"
#include "effects/kinds/screen/screen_programs.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "effects/runtime/math/screen_projection.h"
#include "screen_kinds_fixture.h"

namespace {

using effects_test::as::EffectElement;
using effects_test::as::FieldBlock;
namespace eft = effects_test::eft;
using Ov::tEftRipple;
using Ov::VertexPositionColorUv;

class Ripple : public effects_test::ScreenKinds {
 protected:
  static FieldBlock Element() { return EffectElement(Ov::kEftRipple); }

  std::vector<VertexPositionColorUv> Vertices(const tEftRipple& task) {
    std::vector<VertexPositionColorUv> vertices(task.vertexCount);
    EXPECT_TRUE(task.writeVertices(vertices.data()));
    return vertices;
  }
};

TEST(RippleIndices, FanClosesTheDiscAndTheLastQuadJoinsVertexNToVertexOne) {
  const std::vector<std::uint16_t> indices = tEftRipple::RingIndices(24);
  ASSERT_EQ(indices.size(), 213u);
  for (int b = 1; b <= 23; ++b) {
    const std::size_t at = 3 * std::size_t(b - 1);
    EXPECT_EQ((std::vector<int>{indices[at], indices[at + 1], indices[at + 2]}),
              (std::vector<int>{0, b, b + 1}));
  }
  const std::vector<int> firstQuad(indices.begin() + 69, indices.begin() + 75);
  EXPECT_EQ(firstQuad, (std::vector<int>{1, 25, 26, 26, 2, 1}));
  const std::vector<int> lastQuad(indices.end() - 6, indices.end());
  EXPECT_EQ(lastQuad, (std::vector<int>{24, 48, 25, 25, 1, 24}));
  EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 48);
}

TEST_F(Ripple, RingCountsComeFromTheBlockClampedToTwoToThirtyTwo) {
  struct Case {
    std::uint8_t ring;
    std::uint16_t vertices;
    std::uint16_t indices;
  };
  for (const Case& c : {Case{24, 49, 213}, Case{1, 5, 15}, Case{0, 5, 15}, Case{40, 65, 285}}) {
    const tEftRipple* task = Start<tEftRipple>(Element().Set<std::uint8_t>(eft::kRippleVertices, c.ring));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->vertexCount, c.vertices) << int(c.ring);
    EXPECT_EQ(task->indexCount, c.indices) << int(c.ring);
    ASSERT_NE(task->indexBuffer, nullptr);
    EXPECT_EQ(task->indexBuffer->size, c.indices * 2u) << int(c.ring);
  }
}

TEST_F(Ripple, RingVerticesCloseTheCircleAndTheOuterRingIsTransparent) {
  tEftRipple* task = Start<tEftRipple>(Element()
                                           .Set<std::uint8_t>(eft::kRipplePlane, 1)
                                           .Set<std::uint32_t>(eft::kRippleRingColor, 0x80FF0000u)
                                           .Set<std::uint32_t>(eft::kRippleCenterColor, 0xFF00FF00u));
  Frame();
  const std::vector<VertexPositionColorUv> v = Vertices(*task);
  constexpr int n = 24;
  const float step = 6.2831855f / 23.0f;
  for (int i = 1; i <= n; ++i) {
    const float angle = float(i - 1) * step;
    EXPECT_NEAR(v[i].position.x, 100.0f * std::sin(angle), 1e-3f) << i;
    EXPECT_NEAR(v[i].position.y, 100.0f * std::cos(angle), 1e-3f) << i;
    EXPECT_NEAR(v[n + i].position.x, 110.0f * std::sin(angle), 1e-3f) << i;
    EXPECT_NEAR(v[n + i].position.y, 110.0f * std::cos(angle), 1e-3f) << i;
    EXPECT_EQ(v[i].color.rgba[3], 128) << i;
    EXPECT_EQ(v[i].color.rgba[0], 255) << i;
    EXPECT_EQ(v[n + i].color.rgba[3], 0) << i;
  }
  EXPECT_NEAR(v[1].position.x, v[n].position.x, 1e-3f);
  EXPECT_NEAR(v[1].position.y, v[n].position.y, 1e-3f);
  EXPECT_EQ(v[0].color.rgba[1], 255);
  EXPECT_EQ(v[0].color.rgba[3], 255);
  // Factors of 1 leave each vertex's picture coordinate on its own screen position.
  const Ov::Vec3 p = Ov::ProjectToScreen(v[5].position, camera_->viewport.width, camera_->viewport.height,
                                         camera_->projection, camera_->view);
  EXPECT_NEAR(v[5].u, p.x / 1920.0f, 1e-5f);
  EXPECT_NEAR(v[5].v, p.y / 1080.0f, 1e-5f);
}

TEST_F(Ripple, FactorsPushThePictureCoordinatesFromTheCentre) {
  tEftRipple* task = Start<tEftRipple>(Element()
                                           .Set<float>(eft::Slot(0) + eft::kFactorA, 0.5f)
                                           .Set<float>(eft::Slot(0) + eft::kFactorB, 1.5f));
  Frame();
  const std::vector<VertexPositionColorUv> v = Vertices(*task);
  for (int i : {3, 10, 30}) {
    const Ov::Vec3 p = Ov::ProjectToScreen(v[i].position, camera_->viewport.width, camera_->viewport.height,
                                           camera_->projection, camera_->view);
    EXPECT_NEAR(v[i].u, v[0].u + (p.x / 1920.0f - v[0].u) * 1.5f, 1e-5f) << i;
    EXPECT_NEAR(v[i].v, v[0].v + (p.y / 1080.0f - v[0].v) * 0.5f, 1e-5f) << i;
  }
}

TEST_F(Ripple, RadiusHoldsWithEndlessKeepAndMovesLinearlyOverTheLife) {
  tEftRipple* held = Start<tEftRipple>(Element()
                                           .Set<std::int16_t>(eft::kKeep, -1)
                                           .Set<float>(eft::kRippleRadiusStart, 50.0f)
                                           .Set<float>(eft::kRippleRadiusEnd, 250.0f));
  Frame(30);
  EXPECT_FLOAT_EQ(held->radius(), 50.0f);
  tEftRipple* moving = Start<tEftRipple>(
      Element().Set<float>(eft::kRippleRadiusStart, 50.0f).Set<float>(eft::kRippleRadiusEnd, 250.0f));
  const std::vector<std::pair<int, float>> expected = {{15, 100.0f}, {15, 150.0f}, {15, 200.0f}};
  for (const auto& [frames, radius] : expected) {
    Frame(frames);
    EXPECT_NEAR(moving->radius(), radius, 1e-3f) << moving->time;
  }
}

TEST_F(Ripple, AmplitudeKeysPeakAtHalfTheEasedLife) {
  tEftRipple* task = Start<tEftRipple>(Element()
                                           .Set<std::uint8_t>(eft::kRippleAmplitudeCurve, 0)
                                           .Set<float>(eft::kRippleFrequencyStart, 10.0f)
                                           .Set<float>(eft::kRippleFrequencyMiddle, 20.0f)
                                           .Set<float>(eft::kRippleFrequencyEnd, 40.0f));
  const std::vector<std::pair<float, float>> expected = {{15.0f, 0.15f}, {30.0f, 0.3f}, {45.0f, 0.15f}};
  for (const auto& [time, amplitude] : expected) {
    Frame(15);
    ASSERT_FLOAT_EQ(task->time, time);
    EXPECT_NEAR(task->amplitude(), amplitude, 1e-5f) << time;
  }
  EXPECT_NEAR(task->frequency(), 30.0f, 1e-4f);  // curve 0 is linear too: three quarters of the way
}

TEST_F(Ripple, PlaneZeroFacesTheCameraWhereverItTurns) {
  struct Case {
    std::uint8_t plane;
    bool facesCamera;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{9, false}}) {
    tEftRipple* task = Start<tEftRipple>(Element().Set<std::uint8_t>(eft::kRipplePlane, c.plane));
    for (const Ov::Vec3& eye : {Ov::Vec3(0, 200, -500), Ov::Vec3(400, -100, 300)}) {
      camera_->setDesired(eye, {}, 40.0f, 0.0f);
      camera_->applyDesired();
      camera_->updateMatrices();
      Frame();
      const std::vector<VertexPositionColorUv> v = Vertices(*task);
      const Ov::Vec3 toEye = (eye - v[0].position).normalize();
      float worst = 0.0f;
      for (int i = 1; i < task->vertexCount; ++i)
        worst = std::max(worst, std::fabs(Ov::Vec3::dot((v[i].position - v[0].position).normalize(), toEye)));
      EXPECT_EQ(worst < 1e-4f, c.facesCamera) << "plane " << int(c.plane) << " worst " << worst;
    }
  }
}

TEST_F(Ripple, PlanesLayTheRingInTheirAxes) {
  // Ring vertex 1 lies at angle 0: the cosine axis holds the radius.
  struct Case {
    std::uint8_t plane;
    Ov::Vec3 first;
  };
  const Case cases[] = {{1, {0, 100, 0}}, {2, {0, 0, 100}}, {3, {100, 0, 0}}, {4, {0, 0, 100}},
                        {5, {100, 0, 0}}, {6, {0, 100, 0}}, {7, {0, 100, 0}}};
  for (const Case& c : cases) {
    tEftRipple* task = Start<tEftRipple>(Element().Set<std::uint8_t>(eft::kRipplePlane, c.plane));
    Frame();
    const Ov::Vec3 first = Vertices(*task)[1].position;
    EXPECT_NEAR((first - c.first).length(), 0.0f, 1e-3f) << "plane " << int(c.plane);
  }
}

TEST_F(Ripple, DrawsOnlyOverTheScreenPictureWhileUpdateRuns) {
  struct Case {
    std::uint32_t textureId;
    bool draws;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}, Case{77, false}}) {
    tEftRipple* task =
        Start<tEftRipple>(Element().Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, c.textureId));
    Frame(2);
    EXPECT_FLOAT_EQ(task->wavePhase, -0.1f) << c.textureId;
    Draw(task);
    const std::vector<std::string> expected =
        c.draws ? std::vector<std::string>{"DrawIndexed 213 0 " + std::to_string(resources_->baseVertex)}
                : std::vector<std::string>{};
    EXPECT_EQ(Draws(), expected) << c.textureId;
  }
}

TEST_F(Ripple, ConstantsCarryTheCameraTheCurvesAndThePicture) {
  tEftRipple* task = Start<tEftRipple>(
      Element().Set<std::uint8_t>(eft::kRippleAmplitudeCurve, 0).Set<float>(eft::kRipplePhaseStep, 0.25f),
      Ov::cAttachmentRot(Ov::Vec3(30, 20, 10)));
  Frame(30);
  Draw(task);
  const Ov::cbRipple cb = Constants<Ov::cbRipple>(Ov::kRippleConstantSlot);
  const Ov::Matrix& viewProj = camera_->getViewProj();
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(cb.mWvpXf[row][col], viewProj.m[row][col]);
  EXPECT_NEAR(cb.mAmplitude, 0.3f, 1e-5f);
  EXPECT_FLOAT_EQ(cb.mFrequency, 70.0f);
  EXPECT_FLOAT_EQ(cb.mPhase, 7.5f);
  EXPECT_FLOAT_EQ(cb.mAspect, 64.0f / 48.0f);
  const Ov::Vec2 center = task->screenPosition(Ov::Vec3(30, 20, 10));
  EXPECT_FLOAT_EQ(cb.mCenter[0], center.x);
  EXPECT_FLOAT_EQ(cb.mCenter[1], center.y);
  const vemra::gpu::Buffer* buffer = effect_->constantBuffers[Ov::kRippleConstantSlot]->gpuBuffer();
  EXPECT_EQ(Bound().vsConstantBuffers[0].get(), buffer);
  EXPECT_EQ(Bound().psConstantBuffers[0].get(), buffer);
  EXPECT_EQ(Bound().psResources[0], picture_->texture->view);
}

}  // namespace
