// AnimationController2D on the GL backend: a frame drawn through the render slot after a Camera2D
// lands where the world transform and the layer put it, in the texture's colours times the frame's own
// colour, which shading mode 1 leaves out. (A sprite takes its pixel shader when its texture is set, at
// load here, so mode 1 does not change the shader of a plain rectangle.)

#include "framework/animation/controllers/animation_controller_2d.h"
#include "gl_animation_fixture.h"
#include "host/script/script_vm.h"
#include "render/script/graphics.h"
#include "set_files.h"

namespace animation_test {
namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace Module = Torvan::Graphics;
using render_test::Rgba;

class GlController2DTest : public GlAnimationTest {
 protected:
  void SetUp() override {
    GlAnimationTest::SetUp();
    if (HasFatalFailure()) return;
    vm_ = Torvan::ScriptHost::CreateVM();
    Module::Initialize(Sqrat::Table(vm_));
    // 16 x 16: red top left, green top right, blue bottom left, white bottom right.
    assets::Rgba picture(16, 16);
    const std::uint32_t quadrants[4] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu};
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) picture.Set(x, y, quadrants[(y / 8) * 2 + x / 8]);
    folder_.Write("quadrants.png", assets::WritePng(picture));
    assets::AnimLayerFrame frame{.color = 0xFF808080u, .values = {0, 0, 16, 16}};
    frame.transform[12] = 8;
    frame.transform[13] = 4;
    assets::AnimSetFile file;
    file.resources.push_back({.textures = {{.kind = 128, .name = "quadrants.png"}}});
    file.takes = {Take(1, 1, {assets::WritePrimitiveLayer({.kind = 0, .frames = {frame}})})};
    folder_.Write("set.anm", assets::WriteAnimationSet(file));
    set_ = std::make_shared<Torvan::AnimationSet2D>();
    ASSERT_TRUE(set_->Load("set.anm", nullptr, kinds_));
  }
  void TearDown() override {
    controller_.reset();
    set_.reset();
    Module::Finalize();
    if (vm_ != nullptr) sq_close(vm_);
    GlAnimationTest::TearDown();
  }

  HSQUIRRELVM vm_ = nullptr;
  std::shared_ptr<Torvan::AnimationSet2D> set_;
  std::shared_ptr<Torvan::AnimationController2D> controller_;
};

TEST_P(GlController2DTest, AFrameUnderTheCameraShowsTheLayerAtTheWorldTransform) {
  controller_ = std::make_shared<Torvan::AnimationController2D>(nullptr, set_);
  ASSERT_TRUE(controller_->SetMotion(1, 0));
  const Brel::MATRIX world = Brel::MatrixTranslation(20, 10, 0);
  controller_->SetWorldTransform(&world);
  controller_->ConnectRenderSlot({slot_}, 0);
  controller_->Update();

  // The quad covers (28, 14) to (44, 30): quadrant centres 4 pixels in.
  slot_->Execute();
  const Picture plain = ReadBackBuffer();
  EXPECT_TRUE(render_test::Near(plain.At(32, 18), {128, 0, 0, 255}, 2));
  EXPECT_TRUE(render_test::Near(plain.At(40, 18), {0, 128, 0, 255}, 2));
  EXPECT_TRUE(render_test::Near(plain.At(32, 26), {0, 0, 128, 255}, 2));
  EXPECT_TRUE(render_test::Near(plain.At(40, 26), {128, 128, 128, 255}, 2));
  for (const auto& [x, y] : {std::pair{26, 22}, {46, 22}, {36, 12}, {36, 32}})
    EXPECT_TRUE(render_test::Near(plain.At(x, y), {0, 0, 0, 255}, 2)) << x << ", " << y;

  // Mode 1: the controller's colour alone, without the frame's.
  Gfx::Clear(0xFF000000u);
  controller_->SetShader(1);
  controller_->SetColor(1, 1, 0.5f, 0);
  slot_->Execute();
  const Picture tinted = ReadBackBuffer();
  EXPECT_TRUE(render_test::Near(tinted.At(32, 18), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(render_test::Near(tinted.At(40, 18), {0, 128, 0, 255}, 2));
  EXPECT_TRUE(render_test::Near(tinted.At(40, 26), {255, 128, 0, 255}, 2));
  EXPECT_EQ(Gfx::State().pixelShaderVariant, 1u);
}

INSTANTIATE_TEST_SUITE_P(Gl, GlController2DTest, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
}  // namespace animation_test
