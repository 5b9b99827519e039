// The actors' aura on the GL backend: its copies of a white square (drawn additively, the square's own
// blend), scaled about the object's origin, add up to a halo that is brightest near the square and fades
// outwards.

#include "framework/actor/companions/aura.h"
#include "framework/animation/controllers/animation_controller_2d.h"
#include "gl_animation_fixture.h"
#include "set_files.h"

namespace animation_test {
namespace {

class GlCompanionsTest : public GlAnimationTest {
 protected:
  void SetUp() override {
    GlAnimationTest::SetUp();
    if (HasFatalFailure()) return;
    assets::Rgba white(16, 16);
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) white.Set(x, y, 0xFFFFFFFFu);
    folder_.Write("white.png", assets::WritePng(white));
    // A 16 x 16 square centred on the object's origin.
    assets::AnimLayerFrame frame{.color = 0xFFFFFFFFu, .values = {0, 0, 16, 16}};
    frame.transform[12] = -8;
    frame.transform[13] = -8;
    assets::AnimSetFile file;
    file.resources.push_back({.textures = {{.kind = 128, .name = "white.png"}}});
    file.takes = {Take(1, 1, {assets::WritePrimitiveLayer({.kind = 0, .blend = 2, .frames = {frame}})})};
    folder_.Write("set.anm", assets::WriteAnimationSet(file));
    auto set = std::make_shared<Torvan::AnimationSet2D>();
    ASSERT_TRUE(set->Load("set.anm", nullptr, kinds_));
    controller_ = std::make_shared<Torvan::AnimationController2D>(nullptr, set);
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    const Brel::MATRIX world = Brel::MatrixTranslation(32, 32, 0);
    controller_->SetWorldTransform(&world);
    controller_->Update();
  }
  void TearDown() override {
    controller_.reset();
    GlAnimationTest::TearDown();
  }

  std::shared_ptr<Torvan::AnimationController2D> controller_;
};

TEST_P(GlCompanionsTest, AnAuraAddsFadingCopiesThatGrowAboutTheOrigin) {
  // Copies i = 0 to 3 of 4: sizes 2, 1.75, 1.5 and 1.25 times the square, alphas 0, 1/4, 1/2, 3/4.
  Torvan::Aura aura;
  aura.Init(controller_, 4, 1, 1);
  aura.scale = 2;
  aura.ConnectRenderSlot({slot_}, 0);
  slot_->Execute();
  const Picture halo = ReadBackBuffer();
  // Along the row through the origin, leftwards: inside all three visible copies (saturated), then two
  // (3/4), then one (1/4), then only the invisible largest copy, then nothing.
  struct Expected {
    int x;
    std::uint8_t grey;
  };
  // Colour only: the additive blend sums the alpha channel in its own way.
  auto colourAt = [&](int x, int y) {
    render_test::Rgba c = halo.At(x, y);
    c[3] = 0;
    return c;
  };
  for (const Expected& e : {Expected{32, 255}, {23, 255}, {21, 191}, {19, 64}, {17, 0}, {12, 0}}) {
    EXPECT_TRUE(render_test::Near(colourAt(e.x, 32), {e.grey, e.grey, e.grey, 0}, 3)) << e.x;
    EXPECT_TRUE(render_test::Near(colourAt(32, 63 - e.x), {e.grey, e.grey, e.grey, 0}, 3)) << e.x;
  }
}

INSTANTIATE_TEST_SUITE_P(Gl, GlCompanionsTest, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
}  // namespace animation_test
