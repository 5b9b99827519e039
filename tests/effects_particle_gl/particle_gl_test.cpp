// PARTICLE drawing on the GL backend (llvmpipe): a textured quad lands where the camera puts it, the
// cell-blending program fades one cell into the next, the emitter debug display, and reference pictures
// (reference/particle_*.png beside this file, 320 x 180) of the default element, a textured fountain and
// the cell-blending path. To accept new pictures, look at them and run
//
//   VEMRA_UPDATE_REFERENCE=1 build/tests/effects_particle_gl_tests --gtest_filter='*Reference*'

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../effects_graphics/point_texture.h"
#include "effects/kinds/particle/eft_particle.h"
#include "effects/kinds/particle/particle_programs.h"
#include "effects/runtime/debug/prim.h"
#include "effects/runtime/debug/prim_queue.h"
#include "geometry_engine.h"
#include "support/render/gl_module.h"
#include "support/render/gl_reference_picture.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
namespace fs = std::filesystem;
namespace Gfx = Brel::D3D11Graphics;
using effects_gl_test::PointTexture;
using render_test::GlModuleTest;
using render_test::Near;
using render_test::Rgba;

constexpr std::uint32_t kWidth = 320, kHeight = 180;
constexpr std::uint32_t kQuadrantsId = 100, kCellsId = 101, kSoftId = 102;
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

class ParticleGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    Ov::RegisterEffectKinds();
    Ov::RegisterParticleKind();
    engine_ = std::make_unique<geometry_test::GeometryEngineSet>(Ov::ScreenSize{kWidth, kHeight});
    engine_->graphics->drawHook = [](std::uint8_t, std::uint16_t, std::uint32_t, Ov::DrawFunction,
                                     Ov::Object*) {};
    quadrants_ = PointTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
    cells_ = PointTexture(2, 1, {kRed, kBlue});  // two cells of one texel
    std::vector<Rgba> soft;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const float r = std::hypot(float(x) - 7.5f, float(y) - 7.5f) / 8.0f;
        soft.push_back({255, 255, 255, int(255.0f * std::clamp(1.0f - r, 0.0f, 1.0f))});
      }
    }
    soft_ = PointTexture(16, 16, soft);
    engine_->effect->textureLookup = [this](std::uint32_t id) -> const Halvex::CFileTexture* {
      if (id == kQuadrantsId) return quadrants_.get();
      if (id == kCellsId) return cells_.get();
      if (id == kSoftId) return soft_.get();
      return nullptr;
    };
    target_ = Gfx::CreateRenderTarget(kWidth, kHeight);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
    Gfx::GetContext().ClearRenderTargetView(*target_->rtv, {0, 0, 0, 1});
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    engine_.reset();
    quadrants_.reset();
    cells_.reset();
    soft_.reset();
    GlModuleTest::TearDown();
  }

  // One opaque quad at the origin that stays: width 20 and height 10 (a 40 x 20 rectangle).
  static as::FieldBlock Still(std::uint32_t textureId) {
    return as::EffectElement(Ov::kEftParticle)
        .Set<std::uint8_t>(eft::kBlendMode, 0)
        .Set<std::uint8_t>(eft::kShapeAndDirection, 0x00)
        .Set<float>(eft::kSpeedFrom, 0.0f)
        .Set<std::int16_t>(eft::kEmitDuration, 0)
        .Set<std::int16_t>(eft::kKeepMin, 100)
        .Set<std::int16_t>(eft::kKeepMin + 2, 100)
        .Set<std::int16_t>(eft::kFadeOutMin, 0)
        .Set<std::int16_t>(eft::kFadeOutMin + 2, 0)
        .Set<float>(eft::kWidthStart, 20.0f)
        .Set<float>(eft::kWidthStart + 4, 20.0f)
        .Set<float>(eft::kWidthStart + 8, 20.0f)
        .Set<float>(eft::kHeightStart, 10.0f)
        .Set<float>(eft::kHeightStart + 4, 10.0f)
        .Set<float>(eft::kHeightStart + 8, 10.0f)
        .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, textureId);
  }
  // Slot 0 as a loop over the two cells of cells_, four frames a cell; byte 34 asks for cell blending.
  static as::FieldBlock Cells(as::FieldBlock element, std::uint8_t blend) {
    return element.Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, kCellsId)
        .Set<float>(eft::Slot(0) + eft::kUScale, 0.5f)
        .Set<std::uint8_t>(eft::Slot(0) + eft::kAnimMode, 2)
        .Set<std::uint8_t>(eft::Slot(0) + eft::kColumns, 2)
        .Set<std::uint8_t>(eft::Slot(0) + eft::kRows, 1)
        .Set<std::uint8_t>(eft::Slot(0) + eft::kFramesPerCell, 4)
        .Set<std::uint8_t>(eft::Slot(0) + 34, blend);
  }

  Ov::tEftParticle* Start(const as::FieldBlock& element) { return engine_->Start<Ov::tEftParticle>(element); }
  void Draw(Ov::tEftParticle* emitter) {
    engine_->graphics->screenPicture.beginGroupDraw();
    emitter->drawCallback();
  }
  Picture ReadTarget() const { return Read(target_->texture.get()); }
  void ExpectTargetMatches(const std::string& reference) const {
    render_test::ExpectPictureMatchesReference(ReadTarget(), kWidth, kHeight,
                                               fs::path(VEMRA_TEST_DATA_DIR) / "reference" / reference);
  }

  std::unique_ptr<geometry_test::GeometryEngineSet> engine_;
  std::shared_ptr<Halvex::CFileTexture> quadrants_, cells_, soft_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

// The camera looks at the origin from (0, 200, -500) with 40 degrees of view: 180 pixels span about
// 392 units there, so the 40 x 20 rectangle covers about 18 x 9 pixels round the centre (160, 90).
TEST_P(ParticleGl, TexturedQuadLandsOnTheExpectedPixels) {
  Ov::tEftParticle* emitter = Start(Still(kQuadrantsId));
  ASSERT_NE(emitter, nullptr);
  engine_->Frame(2);
  ASSERT_EQ(emitter->choosePath(), Ov::tEftParticle::DrawPath::kTextured);
  // The draw is timed into the render counter of the emitter's scheduler layer.
  const Ov::cPerformanceCounterBase& timing =
      Ov::sTask::Instance()->layerInfo(emitter->layer).counters[Ov::cTotInfo::kRender];
  const std::uint16_t timed = timing.items;
  Draw(emitter);
  EXPECT_EQ(timing.items, timed + 1);
  const Picture picture = ReadTarget();
  const struct {
    std::uint32_t x, y;
    Rgba expected;
  } probes[] = {{156, 88, kRed},   {164, 88, kGreen}, {156, 92, kBlue},  {164, 92, kWhite},
                {145, 90, kBlack}, {175, 90, kBlack}, {160, 82, kBlack}, {160, 98, kBlack}};
  for (const auto& probe : probes)
    EXPECT_TRUE(Near(picture.At(probe.x, probe.y), probe.expected, 2)) << probe.x << "," << probe.y;
}

// Halfway through a cell, the blend shows both cells equally; the plain textured path shows the
// current cell alone. Intensity and contrast grade the blended colour.
TEST_P(ParticleGl, CellBlendingFadesIntoTheNextCell) {
  struct Case {
    const char* what;
    std::uint8_t blend;
    float intensityR, contrast;
  };
  const Case cases[] = {{"textured path", 0, 1.0f, 1.0f},
                        {"blended", 1, 1.0f, 1.0f},
                        {"blended, red at half intensity", 1, 0.5f, 1.0f},
                        {"blended, contrast 2", 1, 1.0f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gfx::GetContext().ClearRenderTargetView(*target_->rtv, {0, 0, 0, 1});
    Ov::tEftParticle* emitter = Start(Cells(Still(kCellsId), c.blend)
                                          .Set<float>(eft::kIntensityR, c.intensityR)
                                          .Set<float>(eft::kContrast, c.contrast));
    ASSERT_NE(emitter, nullptr);
    engine_->Frame(2);
    const Ov::cTexAnm& anim = static_cast<Ov::cEftParticlePrim*>(emitter->live.at(0))->slots[0].anim;
    ASSERT_NEAR(anim.stepAccumulator, 0.5f, 1e-6f);
    ASSERT_EQ(anim.currentCell, 0);
    ASSERT_EQ(anim.nextCell, 1);
    Draw(emitter);
    const float red = c.blend ? 0.5f : 1.0f, blue = c.blend ? 0.5f : 0.0f;
    const auto channel = [&](float v, float intensity) {
      return int(std::lround(255.0f * std::pow(v * intensity, c.contrast)));
    };
    const Rgba expected{channel(red, c.intensityR), 0, channel(blue, 1.0f), 255};
    EXPECT_TRUE(Near(ReadTarget().At(160, 90), expected, 3));
    emitter->group->kill();
    engine_->Frame(2);
  }
}

TEST_P(ParticleGl, DebugDisplayShowsTheShapeInTheColourOfTheLastLaunch) {
  Ov::sPrim prims;
  engine_->effect->debugEmitters = 1;
  // A circle of radius 30 launching every fourth frame.
  Ov::tEftParticle* emitter = Start(Still(0)
                                        .Set<std::int16_t>(eft::kEmitDuration, 60)
                                        .Set<std::uint8_t>(eft::kIntervalMin, 4)
                                        .Set<std::uint8_t>(eft::kIntervalMin + 1, 4)
                                        .Set<std::uint8_t>(eft::kShapeAndDirection, 0x02)
                                        .Set<float>(eft::kShapeParams + 4, 30.0f));
  ASSERT_NE(emitter, nullptr);
  const auto shown = [&] {
    std::vector<std::uint32_t> circles;
    float pivot = 0.0f;
    for (const auto& prim : prims.prims) {
      if (const auto* circle = dynamic_cast<const Ov::cPrimCircleWay*>(prim.get())) {
        EXPECT_FLOAT_EQ(circle->radius, 30.0f);
        circles.push_back(circle->colour.argb);
      }
      if (const auto* marker = dynamic_cast<const Ov::cPrimPivot*>(prim.get())) pivot = marker->size;
    }
    prims.endFrame();
    EXPECT_EQ(pivot, 30.0f);
    return circles;
  };
  engine_->Frame();  // launches
  EXPECT_EQ(shown(), std::vector<std::uint32_t>{0xFFFFFF00u});
  engine_->Frame();  // waits
  EXPECT_EQ(shown(), std::vector<std::uint32_t>{0xFF0000FFu});
  engine_->effect->debugEmitters = 0;
  engine_->Frame();
  EXPECT_TRUE(prims.prims.empty());
}

TEST_P(ParticleGl, ReferencePictures) {
  struct Case {
    const char* picture;
    as::FieldBlock element;
    int frames;
  };
  const Case cases[] = {
      {"particle_default.png", as::EffectElement(Ov::kEftParticle), 40},
      // Soft quads from a ring of radius 10 in the ground plane, flying outwards, lifted and falling
      // back, white to orange to dark red.
      {"particle_fountain.png",
       as::EffectElement(Ov::kEftParticle)
           .Set<std::uint8_t>(eft::kBlendMode, 3)
           .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, kSoftId)
           .Set<std::int16_t>(eft::kEmitDuration, -1)
           .Set<std::uint16_t>(eft::kPoolSize, 400)
           .Set<std::uint8_t>(eft::kEmitCount, 6)
           .Set<std::uint8_t>(eft::kIntervalMin, 1)
           .Set<std::uint8_t>(eft::kIntervalMin + 1, 1)
           .Set<std::uint8_t>(eft::kShapeAndDirection, 0x72)
           .Set<std::uint8_t>(eft::kShapeParams, 1)
           .Set<std::uint8_t>(eft::kShapeParams + 1, 4)
           .Set<float>(eft::kShapeParams + 4, 10.0f)
           .Set<std::int16_t>(eft::kShapeParams + 14, 360)
           .Set<float>(eft::kShapeParams + 20, 1.0f)
           .Set<std::int16_t>(eft::kKeepMin, 40)
           .Set<std::int16_t>(eft::kKeepMin + 2, 50)
           .Set<std::int16_t>(eft::kFadeOutMin, 10)
           .Set<std::int16_t>(eft::kFadeOutMin + 2, 10)
           .Set<float>(eft::kSpeedFrom, 3.0f)
           .Set<float>(eft::kSpeedTo, 1.5f)
           .Set<float>(eft::kLiftMin, 6.0f)
           .Set<float>(eft::kLiftMax, 8.0f)
           .Set<float>(eft::kGravity, -0.3f)
           .Set<float>(eft::kWidthStart, 8.0f)
           .Set<float>(eft::kWidthStart + 4, 16.0f)
           .Set<float>(eft::kWidthStart + 8, 12.0f)
           .Set<std::uint32_t>(eft::kParticleFlags, Ov::kPtclHeightFollowsWidth)
           .Set<std::uint32_t>(eft::kColorStart, 0xFFFFFFFFu)
           .Set<std::uint32_t>(eft::kColorMid, 0xFFFF9020u)
           .Set<std::uint32_t>(eft::kColorEnd, 0x80802000u),
       60},
      // Cell-blended quads launched from a circle facing the camera, 30 degrees on at each launch,
      // flying outwards; each fades red into blue and back as it goes.
      {"particle_cell_blend.png",
       Cells(as::EffectElement(Ov::kEftParticle), 1)
           .Set<std::uint8_t>(eft::kBlendMode, 2)
           .Set<std::uint8_t>(eft::kShapeAndDirection, 0x72)
           .Set<std::uint8_t>(eft::kShapeParams + 1, 2)
           .Set<float>(eft::kShapeParams + 4, 30.0f)
           .Set<float>(eft::kShapeParams + 16, 30.0f)
           .Set<float>(eft::kShapeParams + 20, 1.0f)
           .Set<std::uint32_t>(eft::kParticleFlags, Ov::kPtclHeightFollowsWidth)
           .Set<std::int16_t>(eft::kEmitDuration, -1)
           .Set<std::uint8_t>(eft::kIntervalMin, 1)
           .Set<std::uint8_t>(eft::kIntervalMin + 1, 1)
           .Set<float>(eft::kSpeedFrom, 2.0f)
           .Set<float>(eft::kSpeedTo, 2.0f)
           .Set<std::int16_t>(eft::kKeepMin, 60)
           .Set<std::int16_t>(eft::kKeepMin + 2, 60)
           .Set<std::int16_t>(eft::kFadeInMin, 5)
           .Set<std::int16_t>(eft::kFadeInMin + 2, 5),
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    Gfx::GetContext().ClearRenderTargetView(*target_->rtv, {0, 0, 0, 1});
    Ov::tEftParticle* emitter = Start(c.element);
    ASSERT_NE(emitter, nullptr);
    engine_->Frame(c.frames);
    ASSERT_FALSE(emitter->live.empty());
    Draw(emitter);
    ExpectTargetMatches(c.picture);
    emitter->group->kill();
    engine_->Frame(2);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ParticleGl, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
