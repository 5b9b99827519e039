// FXLINE over the recording backend: the line geometry made once, the transform and its centre modes,
// the constants of the two programs and what a frame draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/screen/eft_fx_line.h"
#include "effects/kinds/screen/screen_programs.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "screen_kinds_fixture.h"

namespace {

using effects_test::as::EffectElement;
using effects_test::as::FieldBlock;
namespace eft = effects_test::eft;
using Ov::tEftFxLine;
using Ov::VertexPositionColor;

constexpr std::uint8_t kSpeedLines = 1 << 1;

class FxLine : public effects_test::ScreenKinds {
 protected:
  static FieldBlock Element(std::uint8_t flags = 0) {
    return EffectElement(Ov::kEftFxLine).Set<std::uint8_t>(eft::kFxLineFlags, flags);
  }

  static std::vector<VertexPositionColor> Geometry(const tEftFxLine& task) {
    const std::vector<std::uint8_t>& bytes = vemra::gpu::RecordedContents(*task.vertexBuffer->gpuBuffer());
    std::vector<VertexPositionColor> out(bytes.size() / sizeof(VertexPositionColor));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(VertexPositionColor));
    return out;
  }
};

TEST_F(FxLine, DensityGivesTheLineCountForEachForm) {
  struct Case {
    float density;
    std::uint8_t flags;
    std::uint32_t vertices;
  };
  const Case cases[] = {{0.004f, 0, 3}, {0.004f, kSpeedLines, 2},
                        {1.0f, 0, 300}, {1.0f, kSpeedLines, 200},
                        {0.0f, 0, 3},   {-5.0f, kSpeedLines, 2},
                        {NAN, 0, 3},    {1e12f, kSpeedLines, 2 * tEftFxLine::kMaxLines}};
  for (const Case& c : cases) {
    const tEftFxLine* task = Start<tEftFxLine>(Element(c.flags).Set<float>(eft::kFxLineDensity, c.density));
    EXPECT_EQ(task->vertexCount, c.vertices) << c.density << " form " << int(c.flags);
    ASSERT_NE(task->vertexBuffer, nullptr);
    EXPECT_EQ(task->vertexBuffer->size, c.vertices * 16u);
  }
  for (std::uint8_t form : {2, 3}) {
    tEftFxLine* task = Start<tEftFxLine>(Element(std::uint8_t(form << 1)));
    EXPECT_EQ(task->vertexCount, 0u);
    EXPECT_EQ(task->vertexBuffer, nullptr);
    Frame();
    Draw(task);
    EXPECT_TRUE(Draws().empty()) << int(form);
  }
}

TEST_F(FxLine, WedgesReachPastTheReferenceCornersAndSpeedLinesSpanIt) {
  const tEftFxLine* wedges =
      Start<tEftFxLine>(Element().Set<std::uint32_t>(eft::kFxLineInnerColor, 0xFF102030u));
  const std::vector<VertexPositionColor> w = Geometry(*wedges);
  ASSERT_EQ(w.size(), 300u);
  for (std::size_t i = 0; i < w.size(); i += 3) {
    const float inner = w[i].position.length();
    EXPECT_GE(inner, 150.0f - 1e-3f);
    EXPECT_LE(inner, 400.0f + 1e-3f);
    EXPECT_NEAR(w[i + 1].position.length(), 1468.6f, 0.05f);
    EXPECT_NEAR(w[i + 2].position.length(), 1468.6f, 0.05f);
    // The wedge's two outer corners lie 0.4 to 2 degrees apart.
    const float spread =
        std::acos(Ov::Vec3::dot(w[i + 1].position.normalize(), w[i + 2].position.normalize()));
    EXPECT_GE(spread, 0.4f * 0.017453292f - 1e-4f);
    EXPECT_LE(spread, 2.0f * 0.017453292f + 1e-4f);
    EXPECT_EQ(w[i].color.rgba[0], 0x10);
    EXPECT_EQ(w[i + 1].color.rgba[0], 0);
  }
  const tEftFxLine* speed = Start<tEftFxLine>(Element(kSpeedLines).Set<float>(eft::kFxLineDensity, 0.04f));
  const std::vector<VertexPositionColor> s = Geometry(*speed);
  ASSERT_EQ(s.size(), 8u);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    EXPECT_EQ(s[i].position, Ov::Vec3(-1280.0f, 0.0f, float(i / 2) / 4.0f));
    EXPECT_EQ(s[i + 1].position, Ov::Vec3(1280.0f, 0.0f, float(i / 2) / 4.0f));
  }
}

TEST_F(FxLine, TransformScalesToTheScreenAndPlacesTheCentre) {
  struct Case {
    std::uint8_t flags;
    Ov::Vec3 offset;
    Ov::Vec3 attachment;
    std::uint32_t height;
    float scale;
    float x, y;
  };
  const Case cases[] = {
      {kSpeedLines, {0.5f, 0.5f, 0}, {}, 1080, 1.5f, 960.0f, 540.0f},
      {kSpeedLines, {0.5f, 0.5f, 0}, {}, 720, 1.0f, 640.0f, 360.0f},
      {kSpeedLines, {0.25f, 0.5f, 0}, {0.5f, 2.0f, 0}, 1080, 1.5f, 1440.0f, 1080.0f},
      {kSpeedLines, {0.5f, 0.5f, 0}, {-3.0f, -0.25f, 0}, 1080, 1.5f, 0.0f, 270.0f},
  };
  for (const Case& c : cases) {
    graphics_->screenWidth = c.height * 16 / 9;
    graphics_->screenHeight = c.height;
    const tEftFxLine* task = Start<tEftFxLine>(Element(c.flags)
                                                   .Set<float>(eft::kFxLineRotation, 90.0f)
                                                   .Set<float>(eft::kOffset, c.offset.x)
                                                   .Set<float>(eft::kOffset + 4, c.offset.y),
                                               Ov::cAttachmentRot(c.attachment));
    const Ov::Matrix m = task->lineTransform();
    const Ov::Vec3 x = Ov::Vec3(1, 0, 0).transformNormal(m);
    EXPECT_NEAR(x.length(), c.scale, 1e-5f);
    EXPECT_NEAR(x.x, 0.0f, 1e-5f);  // speed lines keep the block's rotation of 90 degrees
    EXPECT_NEAR(m.translation().x, c.x, 1e-3f) << c.attachment.x;
    EXPECT_NEAR(m.translation().y, c.y, 1e-3f) << c.attachment.y;
  }
}

TEST_F(FxLine, ProjectedCentreFollowsTheAttachmentOnTheScreen) {
  const tEftFxLine* centre = Start<tEftFxLine>(Element(1), Ov::cAttachmentRot(Ov::Vec3()));
  EXPECT_NEAR(centre->lineTransform().translation().x, 960.0f, 0.01f);
  EXPECT_NEAR(centre->lineTransform().translation().y, 540.0f, 0.01f);
  // Far off to the side: limited to the screen's edge.
  const tEftFxLine* far = Start<tEftFxLine>(Element(1), Ov::cAttachmentRot(Ov::Vec3(-100000.0f, 0, 0)));
  EXPECT_EQ(far->lineTransform().translation().x, 0.0f);
}

TEST_F(FxLine, WedgesTurnEveryFrameAndKeepTheirColoursAfterAHueChange) {
  tEftFxLine* task = Start<tEftFxLine>(Element().Set<std::uint32_t>(eft::kFxLineInnerColor, 0xFFFF0000u));
  const std::vector<VertexPositionColor> before = Geometry(*task);
  group_->header.hueShift = 85;
  std::vector<float> angles;
  for (int i = 0; i < 3; ++i) {
    Frame();
    angles.push_back(task->angle);
    Draw(task);
  }
  EXPECT_NE(angles[0], angles[1]);
  EXPECT_NE(angles[1], angles[2]);
  const std::vector<VertexPositionColor> after = Geometry(*task);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(VertexPositionColor)), 0);
  EXPECT_EQ(after[0].color.rgba[0], 255);
}

TEST_F(FxLine, DrawsFromItsBufferWithTheFramesConstants) {
  struct Case {
    std::uint8_t flags;
    const char* draw;
    vemra::gpu::PrimitiveTopology topology;
    std::uint32_t shaderSlot;
  };
  const Case cases[] = {
      {0, "Draw 300 0", vemra::gpu::PrimitiveTopology::TriangleList, Ov::kFocusLineShaderSlot},
      {kSpeedLines, "Draw 200 0", vemra::gpu::PrimitiveTopology::LineList, Ov::kSpeedLineShaderSlot}};
  for (const Case& c : cases) {
    tEftFxLine* task = Start<tEftFxLine>(Element(c.flags)
                                             .Set<float>(eft::kIntensityG, 0.5f)
                                             .Set<float>(eft::kContrast, 2.0f)
                                             .Set<float>(eft::kFxLineInnerRadiusMin, 72.0f));
    Frame(5);
    Draw(task);
    EXPECT_EQ(Draws(), std::vector<std::string>{c.draw});
    EXPECT_EQ(Bound().topology, c.topology);
    EXPECT_EQ(Bound().vertexBuffers[0].buffer, task->vertexBuffer->buffer->buffer);
    EXPECT_EQ(Bound().vertexShader, effect_->shaders[c.shaderSlot]->vertexShader->data->shader->shader);
    EXPECT_TRUE(LinesStartingWith("Map").size() == 1u) << "only the constants are written";
    const Ov::cbFxLine cb = Constants<Ov::cbFxLine>(Ov::kFxLineConstantSlot);
    const Ov::Matrix& screen = cameras_->getViewProj(true);
    const Ov::Matrix world = task->lineTransform();
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        EXPECT_FLOAT_EQ(cb.mWvpXf[row][col], screen.m[row][col]);
        if (c.flags) EXPECT_FLOAT_EQ(cb.mWorldMatrix[row][col], world.m[row][col]);
      }
    }
    EXPECT_EQ(cb.mIntensity[1], 0.5f);
    EXPECT_EQ(cb.mContrast, 2.0f);
    EXPECT_NEAR(cb.mAlpha, 0.25f, 1e-6f);  // five frames into the fade-in
    EXPECT_EQ(cb.mScreenHeight, 1080.0f);
    EXPECT_FLOAT_EQ(cb.mSpace, 0.1f);
    EXPECT_EQ(cb.mRandomSeed, 5u);
  }
}

}  // namespace
