// AnimationControllerStencil on the GL backend: a write-mode mask that draws no colour and a test-mode
// controller partnered with it, drawn through one slot after a Camera2D: the masked square shows only
// inside the mask. The stamp is 200, so the stencil buffer must hold 8 bits.

#include "framework/animation/controllers/animation_controller_stencil.h"
#include "gl_animation_fixture.h"
#include "set_files.h"

namespace animation_test {
namespace {

using Torvan::AnimationControllerStencil;
namespace Gfx = Brel::D3D11Graphics;

class GlStencilTest : public GlAnimationTest {
 protected:
  void SetUp() override {
    GlAnimationTest::SetUp();
    if (HasFatalFailure()) return;
    assets::Rgba white(32, 32);
    for (std::uint32_t y = 0; y < 32; ++y)
      for (std::uint32_t x = 0; x < 32; ++x) white.Set(x, y, 0xFFFFFFFFu);
    folder_.Write("white.png", assets::WritePng(white));
    // Take 1: a 16 x 16 square that writes no colour (blend 5); take 2: a 32 x 32 white square.
    const auto square = [](std::int16_t size, std::uint8_t blend) {
      return assets::WritePrimitiveLayer(
          {.kind = 0, .blend = blend, .frames = {{.values = {0, 0, size, size}}}});
    };
    assets::AnimSetFile file;
    file.resources.push_back({.textures = {{.kind = 128, .name = "white.png"}}});
    file.takes = {Take(1, 1, {square(16, 5)}), Take(2, 1, {square(32, 1)})};
    folder_.Write("set.anm", assets::WriteAnimationSet(file));
    set_ = std::make_shared<Torvan::AnimationSet2D>();
    ASSERT_TRUE(set_->Load("set.anm", nullptr, kinds_));
  }
  void TearDown() override {
    mask_.reset();
    masked_.reset();
    set_.reset();
    GlAnimationTest::TearDown();
  }
  std::shared_ptr<AnimationControllerStencil> Placed(std::uint32_t motion, float x, float y, int order) {
    auto c = std::make_shared<AnimationControllerStencil>(nullptr, set_);
    EXPECT_TRUE(c->SetMotion(motion, 0));
    const Brel::MATRIX world = Brel::MatrixTranslation(x, y, 0);
    c->SetWorldTransform(&world);
    c->ConnectRenderSlot({slot_}, order);
    return c;
  }

  std::shared_ptr<Torvan::AnimationSet2D> set_;
  std::shared_ptr<AnimationControllerStencil> mask_, masked_;
};

TEST_P(GlStencilTest, AMaskClipsWhatIsDrawnAgainstIt) {
  mask_ = Placed(1, 8, 8, 0);
  mask_->isWrite = true;
  masked_ = Placed(2, 0, 0, 1);
  masked_->isEqual = true;
  masked_->SetPartner(mask_, true);
  Gfx::State().stencilStamp = 199;

  slot_->Execute();
  EXPECT_EQ(mask_->stencilValue, 200);
  const Picture picture = ReadBackBuffer();
  for (const auto& [x, y] : {std::pair{9, 9}, {16, 16}, {23, 23}})
    EXPECT_TRUE(render_test::Near(picture.At(x, y), {255, 255, 255, 255}, 2)) << x << ", " << y;
  for (const auto& [x, y] : {std::pair{4, 4}, {28, 16}, {16, 28}, {6, 16}, {40, 40}})
    EXPECT_TRUE(render_test::Near(picture.At(x, y), {0, 0, 0, 255}, 2)) << x << ", " << y;

  // Not-equal draws the rest of the square instead.
  Gfx::Clear(0xFF000000u);
  masked_->isEqual = false;
  slot_->Execute();
  const Picture inverse = ReadBackBuffer();
  EXPECT_TRUE(render_test::Near(inverse.At(16, 16), {0, 0, 0, 255}, 2));
  EXPECT_TRUE(render_test::Near(inverse.At(4, 4), {255, 255, 255, 255}, 2));
}

INSTANTIATE_TEST_SUITE_P(Gl, GlStencilTest, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
}  // namespace animation_test
