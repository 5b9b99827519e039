// BLUR over the recording backend: the tint and picture quads, their reaches and colour, and which
// texture ids draw.

#include <gtest/gtest.h>

#include <array>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/screen/eft_blur.h"
#include "effects/runtime/graphics/vertex_formats.h"
#include "screen_kinds_fixture.h"

namespace {

using effects_test::as::EffectElement;
using effects_test::as::FieldBlock;
namespace eft = effects_test::eft;
using Ov::tEftBlur;

class Blur : public effects_test::ScreenKinds {
 protected:
  static FieldBlock Element() { return EffectElement(Ov::kEftBlur); }

  static std::array<float, 4> Extent(const tEftBlur& task) {
    std::array<Ov::VertexPositionColorUv, 4> v;
    task.writePicture(v.data());
    return {v[0].position.x, v[2].position.x, v[0].position.y, v[1].position.y};
  }
};

TEST_F(Blur, PictureQuadReachesPastEachEdgeByItsFactor) {
  struct Case {
    float left, top, right, bottom;
    std::uint32_t width, height;
    std::array<float, 4> extent;  // left, right, top, bottom
  };
  const Case cases[] = {
      {1.01f, 1.01f, 1.01f, 1.01f, 0, 0, {-19.2f, 1939.2f, -10.8f, 1090.8f}},
      {1.0f, 1.0f, 1.0f, 1.0f, 0, 0, {0.0f, 1920.0f, 0.0f, 1080.0f}},
      {0.9f, 0.8f, 0.9f, 1.0f, 0, 0, {192.0f, 1728.0f, 216.0f, 1080.0f}},
      {1.1f, 1.0f, 1.0f, 1.2f, 1280, 720, {-128.0f, 1280.0f, 0.0f, 864.0f}},
  };
  for (const Case& c : cases) {
    graphics_->screenWidth = c.width;
    graphics_->screenHeight = c.height;
    const tEftBlur* task = Start<tEftBlur>(Element()
                                               .Set<float>(eft::kBlurReachLeft, c.left)
                                               .Set<float>(eft::kBlurReachTop, c.top)
                                               .Set<float>(eft::kBlurReachRight, c.right)
                                               .Set<float>(eft::kBlurReachBottom, c.bottom));
    const std::array<float, 4> extent = Extent(*task);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(extent[i], c.extent[i], 1e-3f) << c.left << " " << c.width << " " << i;
  }
}

TEST_F(Blur, PictureCornersAndTintCornersComeInStripOrder) {
  const tEftBlur* task = Start<tEftBlur>(Element());
  Frame(20);
  std::array<Ov::VertexPositionColorUv, 4> picture;
  task->writePicture(picture.data());
  std::array<Ov::VertexPositionColor, 4> tint;
  task->writeTint(tint.data());
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const float corner[4][2] = {{0, 0}, {0, 1080}, {1920, 0}, {1920, 1080}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(picture[i].u, uv[i][0]) << i;
    EXPECT_EQ(picture[i].v, uv[i][1]) << i;
    EXPECT_EQ(tint[i].position.x, corner[i][0]) << i;
    EXPECT_EQ(tint[i].position.y, corner[i][1]) << i;
    EXPECT_EQ(tint[i].color.rgba[3], 224) << i;  // the default colour at full strength
    EXPECT_EQ(picture[i].color.rgba[0], 255) << i;
  }
}

TEST_F(Blur, AlphaFollowsTheFade) {
  tEftBlur* task = Start<tEftBlur>(Element().Set<std::uint32_t>(eft::kBlurColor, 0xC8204060u));
  const std::pair<int, int> expected[] = {{5, 50}, {10, 100}, {15, 150}, {20, 200}, {40, 200}, {50, 100}};
  for (const auto& [frames, alpha] : expected) {
    while (task->age < float(frames)) Frame();
    EXPECT_EQ(task->color().a(), alpha) << frames;
    EXPECT_EQ(task->color().argb & 0xFFFFFF, 0x204060u);
  }
}

TEST_F(Blur, DrawsTintForIdZeroThePictureForOneAndTwoAndNothingPastThem) {
  struct Case {
    std::uint32_t textureId;
    bool draws;
    bool picture;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{2, true, true}, Case{3, false, false},
                        Case{200, false, false}}) {
    tEftBlur* task =
        Start<tEftBlur>(Element().Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, c.textureId));
    Frame();
    graphics_->setTexture(nullptr, 0);
    Draw(task);
    const std::vector<std::string> expected =
        c.draws ? std::vector<std::string>{"Draw 4 " + std::to_string(resources_->baseVertex)}
                : std::vector<std::string>{};
    EXPECT_EQ(Draws(), expected) << c.textureId;
    EXPECT_EQ(Bound().psResources[0] == picture_->texture->view, c.picture) << c.textureId;
    if (c.draws) EXPECT_EQ(Bound().topology, vemra::gpu::PrimitiveTopology::TriangleStrip) << c.textureId;
  }
}

TEST_F(Blur, ScreenSpaceTakesTheScreenMatrix) {
  tEftBlur* task = Start<tEftBlur>(Element());
  EXPECT_TRUE(task->isScreenSpace());
  Frame();
  Draw(task);
  // The base textured program's constants: the pixel matrix of the screen.
  const std::vector<std::uint8_t>& bytes =
      vemra::gpu::RecordedContents(*resources_->baseConstants->gpuBuffer());
  Ov::Matrix recorded;
  std::memcpy(recorded.m, bytes.data(), sizeof recorded.m);
  const Ov::Matrix& screen = cameras_->getViewProj(true);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(recorded.m[row][col], screen.m[row][col]);
}

}  // namespace
