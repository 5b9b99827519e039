// Layer tasks on the GL backend: a ring frame and a composite frame (through its work target) give
// the same pixels as the same primitives drawn directly.

#include "support/render/gl_module.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "framework/actor/camera.h"
#include "framework/animation/layers/layer_kind_entries.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "host/script/script_vm.h"
#include "render/primitives/camera.h"
#include "render/primitives/generated_primitives.h"
#include "render/script/composite_sprite.h"
#include "render/script/graphics.h"
#include "set_files.h"
#include "support/temp_folder.h"

namespace animation_test {
namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace Module = Torvan::Graphics;

class GlLayerKindsTest : public render_test::GlModuleTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // Drawing these frames leaves a few blocks inside llvmpipe that it never frees; their stacks end in
    // the driver's frames, which LeakSanitizer cannot unwind, so no suppression by library matches.
    __lsan_disable();
#endif
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    vm_ = Torvan::ScriptHost::CreateVM();
    Module::Initialize(Sqrat::Table(vm_));
    Torvan::RegisterLayerKinds(kinds_);
    Torvan::RegisterResourceHolders(kinds_);
    // A 16 x 16 picture of four quadrants; no channel is 0, so colour keys leave it as it is.
    assets::Rgba picture(16, 16);
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x)
        picture.Set(x, y, (x < 8 ? 0xC82828FFu : 0x28C828FFu) ^ (y < 8 ? 0u : 0x00A0A000u));
    folder_.Write("quadrants.png", assets::WritePng(picture));
    slot_ = std::make_shared<Torvan::DrawCommandSlot>();
    camera_ = std::make_unique<Torvan::Camera2D>();  // the 64 x 64 screen
    camera_->ConnectRenderSlot({slot_}, 0);
    slot_->Execute();
  }
  void TearDown() override {
    set_.reset();
    camera_.reset();
    slot_.reset();
    Brel::CurrentCamera = nullptr;
    Module::Finalize();
    if (vm_ != nullptr) sq_close(vm_);
    GlModuleTest::TearDown();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }

  Torvan::ILayer* LoadLayer(const assets::AnimLayerRecord& record) {
    assets::AnimSetFile file;
    file.resources.push_back({.textures = {{.kind = 128, .name = "quadrants.png"}}});
    file.takes = {Take(1, 1, {record})};
    folder_.Write("set.anm", assets::WriteAnimationSet(file));
    set_ = std::make_shared<Torvan::AnimationSet2D>();
    if (!set_->Load("set.anm", nullptr, kinds_) || !set_->FindTake(1)) return nullptr;
    return set_->FindTake(1)->layers.at(0);
  }

  // The frame after Clear and `draw`.
  Picture DrawnAlone(const std::function<void()>& draw) {
    Gfx::Clear(0xFF000000u);
    Gfx::ResetStateCache();
    draw();
    return ReadBackBuffer();
  }

  static void ExpectSamePixels(const Picture& a, const Picture& b) {
    int lit = 0;
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x) {
        ASSERT_EQ(a.At(x, y), b.At(x, y)) << "pixel " << x << ", " << y;
        lit += a.At(x, y) != render_test::Rgba{0, 0, 0, 255};
      }
    EXPECT_GT(lit, 40);  // the frame drew something
  }

  HSQUIRRELVM vm_ = nullptr;
  Torvan::AnimationKinds kinds_;
  vemra::testing::TempWorkingFolder folder_;
  std::shared_ptr<Torvan::AnimationSet2D> set_;
  std::shared_ptr<Torvan::DrawCommandSlot> slot_;
  std::unique_ptr<Torvan::Camera2D> camera_;
};

constexpr std::uint32_t kColor = 0xFFFFC080;
const Brel::Color4 kColor4 = {1, 192 / 255.0f, 128 / 255.0f, 1};
const Brel::VECTOR4 kGiven = {1, 1, 0.5f, 1};

assets::AnimLayerFrame At(float x, float y, std::vector<std::int16_t> values) {
  assets::AnimLayerFrame frame{.color = kColor, .values = std::move(values)};
  frame.transform[12] = x;
  frame.transform[13] = y;
  return frame;
}

Brel::Color4 Modulated() {
  return {kColor4[0] * kGiven.x, kColor4[1] * kGiven.y, kColor4[2] * kGiven.z, kColor4[3]};
}

TEST_P(GlLayerKindsTest, ARingFrameDrawsLikeTheRingItself) {
  constexpr std::uint8_t kLinearClamp = 3;
  Torvan::ILayer* layer = LoadLayer(assets::WritePrimitiveLayer(
      {.kind = 1, .sampler = kLinearClamp, .frames = {At(32, 30, {0, 0, 16, 16, 8, 20, 12})}}));
  ASSERT_NE(layer, nullptr);
  const Brel::MATRIX world = Brel::MatrixTranslation(2, 0, 0);
  Torvan::ILayerTask* task = layer->CreateTask(&world);
  const auto texture = task->GetTexture();
  ASSERT_NE(texture, nullptr);
  const Picture viaTask = DrawnAlone([&] { task->Render(&kGiven, 0); });
  task->Release();

  Brel::Ring ring;
  ring.SetTexture(texture, 0, 0, 16, 16, 8, 20, 12);
  ring.SetBlend(1);
  ring.SetTransform(Brel::MatrixTranslation(32, 30, 0));
  const Picture direct = DrawnAlone([&] {
    Gfx::SetSampler(0, Gfx::State().states.sampler[kLinearClamp]);
    ring.Draw(world, Modulated());
  });
  ExpectSamePixels(viaTask, direct);
}

TEST_P(GlLayerKindsTest, ACompositeFrameDrawsLikeTheCompositeSpriteThroughItsWorkTarget) {
  Torvan::ILayer* layer = LoadLayer(assets::WritePrimitiveLayer(
      {.kind = 128, .sampler = 0, .mode = 3, .frames = {At(20, 16, {4, 2, 12, 12})}}));
  ASSERT_NE(layer, nullptr);
  const Brel::MATRIX world = Brel::MatrixIdentity();
  Torvan::ILayerTask* task = layer->CreateTask(&world);
  const auto texture = task->GetTexture();
  ASSERT_NE(texture, nullptr);
  const Picture viaTask = DrawnAlone([&] { task->Render(&kGiven, 0); });
  task->Release();
  EXPECT_EQ(Gfx::State().currentRenderTarget, Gfx::State().backBuffer.get());

  // Mode 3: composite shader 1, one mask, binder 1 (which the set left without a texture).
  Torvan::CompositeSprite sprite;
  sprite.SetTexture(texture, 4.0f, 2.0f, 12.0f, 12.0f);
  sprite.SetTransform(Brel::MatrixTranslation(20, 16, 0));
  sprite.SetBlend(1);
  sprite.compositeShader = Module::GetBuiltinPixelShader(1).get();
  sprite.constantsHook = &set_->Binders()[1];
  const Picture direct = DrawnAlone([&] {
    Gfx::SetSampler(0, Gfx::State().states.sampler[2]);
    sprite.Draw(world, Modulated());
  });
  ExpectSamePixels(viaTask, direct);
}

INSTANTIATE_TEST_SUITE_P(Gl, GlLayerKindsTest, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
}  // namespace animation_test
