// The trail kinds drawn on llvmpipe over a picture, against reference pictures (reference/spiral.png,
// zanbbd_<form>.png and zanplu.png beside this file, 320 x 180). To accept new pictures, look at them and
// run
//
//   VEMRA_UPDATE_REFERENCE=1 build/tests/effects_kinds_gl_tests --gtest_filter='*TrailReference*'

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effect_trail_fields.h"
#include "effects/kinds/trail/eft_zanplu.h"
#include "effects/kinds/trail/trail_kinds.h"
#include "geometry_engine.h"
#include "support/render/gl_module.h"
#include "support/render/gl_reference_picture.h"
#include "../effects_graphics/point_texture.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
namespace Gfx = Brel::D3D11Graphics;
using render_test::GlModuleTest;
using render_test::Rgba;

constexpr std::uint32_t kWidth = 320, kHeight = 180;
constexpr std::uint32_t kStripesId = 100, kWaveId = 101;

class TrailReferenceGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    Ov::RegisterTrailKinds();
    engine_ = std::make_unique<geometry_test::GeometryEngineSet>(Ov::ScreenSize{kWidth, kHeight});
    Ov::sGraphics* graphics = engine_->graphics.get();
    graphics->drawHook = [](std::uint8_t, std::uint16_t, std::uint32_t, Ov::DrawFunction, Ov::Object*) {};
    engine_->effect->textureLookup = [this, graphics](std::uint32_t id) -> const Halvex::CFileTexture* {
      if (id == 1 || id == 2) return graphics->screenPicture.picture();
      if (id == kStripesId) return stripes_.get();
      if (id == kWaveId) return wave_.get();
      return nullptr;
    };
    std::vector<Rgba> stripes;
    for (int x = 0; x < 8; ++x) stripes.push_back(x % 2 ? Rgba{255, 200, 40, 255} : Rgba{40, 120, 255, 255});
    stripes_ = FileTexture(8, 1, stripes);
    // Offsets that rise and fall along the trail (green) and across it (red).
    std::vector<Rgba> wave;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) wave.push_back({(x % 4) * 80, (y % 4) * 80, 0, 255});
    wave_ = FileTexture(8, 8, wave);
    target_ = Gfx::CreateRenderTarget(kWidth, kHeight);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    engine_.reset();
    stripes_.reset();
    wave_.reset();
    GlModuleTest::TearDown();
  }

  // Sampled with the linear sampler.
  static std::shared_ptr<Halvex::CFileTexture> FileTexture(std::uint32_t width, std::uint32_t height,
                                                           const std::vector<Rgba>& texels) {
    auto texture = effects_gl_test::PointTexture(width, height, texels);
    texture->samplerIndex = 1;
    return texture;
  }

  // A checker of dark squares: bending shows on its edges.
  void DrawChecker() {
    std::vector<Rgba> checker;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 16; ++x)
        checker.push_back((x + y) % 2 ? Rgba{30, 40, 70, 255} : Rgba{70, 80, 110, 255});
    auto texture = render_test::MakeRgbaTexture(16, 9, checker);
    SetTransformAndColor({1, 1, 1, 1});
    UseTexturedShaders(2, texture.get(), 0);
    DrawFullQuad();
  }

  // Starts the element; each of `frames` frames places the group (and the line trails, for ZANPLU) on
  // a loop about the origin, unless it is a spiral, which stays; then the task draws once over the
  // checker.
  Ov::tEftBase* DrawElement(const as::FieldBlock& element, int frames) {
    Ov::tEftBase* task = engine_->Start<Ov::tEftBase>(element);
    if (!task) return nullptr;
    auto* zanplu = dynamic_cast<Ov::tEftZanplu*>(task);
    if (zanplu) {
      zanplu->addLineTrail(Ov::cAttachment(Ov::Vec3(0, -30, 0)), Ov::Color(0xFFFFFFFF),
                           Ov::Color(0x00FF4040));
      zanplu->addLineTrail(Ov::cAttachment(Ov::Vec3(0, 30, 0)), Ov::Color(0xFF40FFFF), Ov::Color(0x004040FF));
    }
    for (int frame = 0; frame < frames; ++frame) {
      const float a = 0.25f * float(frame);
      const Ov::Vec3 at(220.0f * std::cos(a), 110.0f * std::sin(a), 0.0f);
      if (task->getKind() != Ov::kEftSpiral) task->group->attachment.offset = at;
      if (zanplu) {
        zanplu->lines[0]->attachment.offset = at * 0.8f;
        zanplu->lines[1]->attachment.offset = at * 1.2f;
      }
      engine_->Frame();
    }
    DrawChecker();
    engine_->graphics->screenPicture.beginGroupDraw();
    task->drawCallback();
    return task;
  }

  void ExpectTargetMatches(const std::string& reference) const {
    render_test::ExpectPictureMatchesReference(
        Read(target_->texture.get()), kWidth, kHeight,
        std::filesystem::path(VEMRA_TEST_DATA_DIR) / "reference" / reference);
  }

  static as::FieldBlock Endless(std::uint8_t kind) {
    return as::EffectElement(kind)
        .Set<std::int16_t>(eft::kFadeIn, 0)
        .Set<std::int16_t>(eft::kKeep, -1)
        .Set<std::uint8_t>(eft::kBlendMode, 2);
  }

  std::unique_ptr<geometry_test::GeometryEngineSet> engine_;
  std::shared_ptr<Halvex::CFileTexture> stripes_, wave_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

TEST_P(TrailReferenceGl, Spiral) {
  namespace s = eft::spiral;
  // Seven ribbons launched together a seventh of a turn apart, standing up: they rise up the picture.
  as::FieldBlock spiral = Endless(Ov::kEftSpiral)
                              .Set<std::int16_t>(eft::kKeep, 60)
                              .Set<std::uint8_t>(eft::kEmitCount, 7)
                              .Set<std::int16_t>(s::kTiltX, -90)
                              .Set<std::int16_t>(s::kAngleStep, 51)
                              .Set<float>(s::kRiseSpeedMin, 10.0f)
                              .Set<float>(s::kRiseSpeedMax, 10.0f)
                              .Set<float>(s::kOrbitRadiusFrom, 40.0f)
                              .Set<float>(s::kOrbitRadiusTo, 120.0f)
                              .Set<float>(s::kAngularSpeedMin, 20.0f)
                              .Set<float>(s::kAngularSpeedMax, 20.0f)
                              .Set<float>(s::kHeadWidthTo, 2.0f)
                              .Set<float>(s::kTailWidthFrom, 14.0f)
                              .Set<float>(s::kTailWidthTo, 14.0f)
                              .Set<std::uint32_t>(s::kCenterColorHead, 0xFFFFF0B0u)
                              .Set<std::uint32_t>(s::kCenterColorTail, 0x40FF6020u)
                              .Set<std::uint32_t>(s::kEdgeColorHead, 0x80FFC060u);
  for (std::size_t range : {s::kTiltRangeX, s::kTiltRangeZ, s::kTiltRangeY})
    spiral.Set<std::uint8_t>(range, 0);
  ASSERT_NE(DrawElement(spiral.Set<float>(eft::kOffset + 4, -100.0f), 16), nullptr);
  ExpectTargetMatches("spiral.png");
}

TEST_P(TrailReferenceGl, ZanbbdForms) {
  namespace z = eft::zanbbd;
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::uint32_t base;
  };
  // Capped and tapered plain, along the stripes, and bending the checker.
  const Case cases[] = {{"zanbbd_plain.png", 0x4, 0},
                        {"zanbbd_textured.png", 0x8, kStripesId},
                        {"zanbbd_distortion.png", 0x80, kWaveId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    as::FieldBlock trail = Endless(Ov::kEftZanbbd)
                               .Set<std::uint32_t>(z::kFlags, c.flags)
                               .Set<std::uint8_t>(z::kSubdivisions, 3)
                               .Set<float>(z::kHeadWidth, 40.0f)
                               .Set<float>(z::kFarWidth, 10.0f)
                               .Set<std::uint32_t>(z::kCenterFar, 0x80FF8020u)
                               .Set<std::uint32_t>(z::kEdgeHead, 0xC02080FFu)
                               .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, c.base)
                               .Set<float>(eft::Slot(0) + eft::kVScale, 2.0f)
                               .Set<float>(eft::Slot(0) + eft::kFactorC, 0.03f);
    if (c.flags & 0x80) {
      // Opaque and white: the picture bent, not tinted; the alpha weights the bending.
      trail.Set<std::uint8_t>(eft::kBlendMode, 0);
      for (std::size_t color : {z::kCenterHead, z::kCenterFar, z::kEdgeHead, z::kEdgeFar})
        trail.Set<std::uint32_t>(color, color == z::kEdgeFar ? 0x40FFFFFFu : 0xFFFFFFFFu);
    }
    Ov::tEftBase* task = DrawElement(trail, 20);
    ASSERT_NE(task, nullptr);
    ExpectTargetMatches(c.name);
    task->group->kill();
    engine_->Frame(2);
  }
}

TEST_P(TrailReferenceGl, Zanplu) {
  ASSERT_NE(DrawElement(Endless(Ov::kEftZanplu).Set<float>(eft::zanplu::kWidthRatio, 0.3f), 20), nullptr);
  ExpectTargetMatches("zanplu.png");
}

INSTANTIATE_TEST_SUITE_P(Backend, TrailReferenceGl, ::testing::Values(true), render_test::ClipControlName);

}  // namespace
