// The geometry kinds on the GL backend (llvmpipe): every RING draw variant, a SHINE disc, a SHINE over
// the screen picture and an ORB over a picture, against reference pictures (reference/ring_<variant>.png,
// shine.png, shine_screen.png and orb.png beside this file, 320 x 180), and the RING magnifier and
// refraction variants and the SHINE screen fan at rest reproducing the picture behind them. To accept new
// pictures, look at them and run
//
//   VEMRA_UPDATE_REFERENCE=1 build/tests/effects_geometry_gl_tests --gtest_filter='*Reference*'

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/kinds/geometry/eft_orb.h"
#include "effects/kinds/geometry/eft_ring.h"
#include "effects/kinds/geometry/eft_shine.h"
#include "../effects_graphics/point_texture.h"
#include "geometry_engine.h"
#include "support/render/gl_reference_picture.h"
#include "support/render/gl_module.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
namespace fs = std::filesystem;
namespace Gfx = Brel::D3D11Graphics;
using render_test::GlModuleTest;
using render_test::Rgba;

constexpr std::uint32_t kWidth = 320, kHeight = 180;
constexpr std::uint32_t kBaseId = 100, kOffsetId = 101;

class GeometryGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    engine_ = std::make_unique<geometry_test::GeometryEngineSet>(Ov::ScreenSize{kWidth, kHeight});
    Ov::sGraphics* graphics = engine_->graphics.get();
    graphics->drawHook = [](std::uint8_t, std::uint16_t, std::uint32_t, Ov::DrawFunction, Ov::Object*) {};
    engine_->effect->textureLookup = [this, graphics](std::uint32_t id) -> const Halvex::CFileTexture* {
      if (id == 1 || id == 2) return graphics->screenPicture.picture();
      if (id == kBaseId) return base_.get();
      if (id == kOffsetId) return flat_.get();
      return nullptr;
    };
    // Stripes across the band, and an offset texture that moves nothing.
    std::vector<Rgba> stripes;
    for (int x = 0; x < 8; ++x) stripes.push_back(x % 2 ? Rgba{255, 200, 40, 255} : Rgba{40, 120, 255, 160});
    base_ = effects_gl_test::PointTexture(8, 1, stripes);
    base_->samplerIndex = 1;
    flat_ = effects_gl_test::PointTexture(1, 1, {{0, 0, 0, 255}});
    target_ = Gfx::CreateRenderTarget(kWidth, kHeight);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    engine_.reset();
    base_.reset();
    flat_.reset();
    GlModuleTest::TearDown();
  }

  // A smooth colour picture over the whole target: what the screen variants sample.
  void DrawPicture() {
    std::vector<Rgba> photo;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 16; ++x) photo.push_back({x * 16, y * 28, 255 - x * 12, 255});
    auto texture = render_test::MakeRgbaTexture(16, 9, photo);
    SetTransformAndColor({1, 1, 1, 1});
    UseTexturedShaders(2, texture.get(), 3);
    DrawFullQuad();
  }

  // Starts the element, runs `frames` frames and draws it once over the picture.
  void DrawElement(const as::FieldBlock& element, int frames) {
    Ov::tEftBase* task = engine_->Start<Ov::tEftBase>(element);
    ASSERT_NE(task, nullptr);
    engine_->Frame(frames);
    engine_->graphics->screenPicture.beginGroupDraw();
    task->drawCallback();
  }

  Picture ReadTarget() const { return Read(target_->texture.get()); }

  // Of every other pixel in both directions, those more than 2 levels apart.
  static int ChangedPixels(const Picture& a, const Picture& b) {
    int changed = 0;
    for (std::uint32_t y = 0; y < kHeight; y += 2)
      for (std::uint32_t x = 0; x < kWidth; x += 2) changed += !render_test::Near(a.At(x, y), b.At(x, y), 2);
    return changed;
  }

  void ExpectTargetMatches(const std::string& reference) const {
    render_test::ExpectPictureMatchesReference(ReadTarget(), kWidth, kHeight,
                                               fs::path(VEMRA_TEST_DATA_DIR) / "reference" / reference);
  }

  // Rings that stay put: an endless life, radii 40 and 160 in a plane the camera sees at a slant.
  static as::FieldBlock Element(std::uint32_t flags, std::uint32_t baseId) {
    return as::EffectElement(Ov::kEftRing)
        .Set<std::int16_t>(eft::kFadeIn, 0)
        .Set<std::int16_t>(eft::kKeep, -1)
        .Set<std::uint8_t>(eft::kBlendMode, 2)
        .Set<std::uint32_t>(eft::kRingFlags, flags)
        .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, baseId)
        .Set<float>(eft::kRingInnerRadius, 40.0f)
        .Set<float>(eft::kRingOuterRadius, 160.0f)
        .Set<std::uint32_t>(eft::kRingInnerColor, 0x40FF8080u)
        .Set<std::uint32_t>(eft::kRingOuterColor, 0xFF80FFFFu)
        .Set<std::uint32_t>(eft::kRingMiddleColor, 0xFFFFFFFFu);
  }

  std::unique_ptr<geometry_test::GeometryEngineSet> engine_;
  std::shared_ptr<Halvex::CFileTexture> base_, flat_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

TEST_P(GeometryGl, ReferencePictureOfEachVariant) {
  struct Case {
    int variant;
    std::uint32_t flags;
    std::uint32_t baseId;
  };
  const Case cases[] = {{0, 0, 0},
                        {1, Ov::kRingBillboard, 0},
                        {2, 0, kBaseId},
                        {3, Ov::kRingBillboard, kBaseId},
                        {4, Ov::kRingPlanarMapping, kBaseId},
                        {5, Ov::kRingPlanarMapping | Ov::kRingBillboard, kBaseId},
                        {6, 0, 1},
                        {7, Ov::kRingBillboard, 2},
                        {8, Ov::kRingRefraction, kBaseId},
                        {9, Ov::kRingRefraction | Ov::kRingBillboard, kBaseId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    DrawPicture();
    as::FieldBlock element = Element(c.flags, c.baseId);
    // The screen variants magnify by 1.5 and, refracting, push by 0.05.
    element.Set<float>(eft::Slot(0) + eft::kFactorA, 0.5f).Set<float>(eft::Slot(0) + eft::kFactorB, 0.5f);
    element.Set<float>(eft::Slot(0) + eft::kFactorC, 0.05f);
    DrawElement(element, 2);
    ExpectTargetMatches("ring_" + std::to_string(c.variant) + ".png");
  }
}

TEST_P(GeometryGl, AtRestTheScreenVariantsReproduceThePictureBehindThem) {
  // The magnifier at factor 1, and refraction through an offset texture of zeros, over opaque white.
  for (std::uint32_t flags : {0u, std::uint32_t(Ov::kRingRefraction)}) {
    SCOPED_TRACE(flags);
    DrawPicture();
    const Picture before = ReadTarget();
    as::FieldBlock element = Element(flags, flags ? kOffsetId : 1);
    for (std::size_t at : {eft::kRingInnerColor, eft::kRingOuterColor})
      element.Set<std::uint32_t>(at, 0xFFFFFFFFu).Set<std::uint32_t>(at + 4, 0xFFFFFFFFu);
    DrawElement(element, 2);
    EXPECT_EQ(ChangedPixels(ReadTarget(), before), 0);
    // The same ring magnifying by 1.5 does change the picture: the ring was drawn.
    DrawPicture();
    element.Set<float>(eft::Slot(0) + eft::kFactorA, 0.5f).Set<float>(eft::Slot(0) + eft::kFactorB, 0.5f);
    DrawElement(element, 2);
    EXPECT_GT(ChangedPixels(ReadTarget(), before), 100);
  }
}

TEST_P(GeometryGl, ReferencePictureOfAShineDisc) {
  DrawPicture();
  DrawElement(as::EffectElement(Ov::kEftShine)
                  .Set<std::int16_t>(eft::kFadeIn, 0)
                  .Set<std::int16_t>(eft::kKeep, -1)
                  .Set<std::uint8_t>(eft::kBlendMode, 2)
                  .Set<std::uint8_t>(eft::kShineRays, 32)
                  .Set<float>(eft::kShineLength, 70.0f)
                  .Set<float>(eft::kShineWidthScale, 1.6f)
                  .Set<float>(eft::kShineWidthScale + eft::kEasedTo, 1.6f)
                  .Set<std::uint32_t>(eft::kShineCenterColor, 0xFFFFF0A0u)
                  .Set<std::uint32_t>(eft::kShineCenterColor + 4, 0xFFFFF0A0u),
              2);
  ExpectTargetMatches("shine.png");
}

// A camera-facing SHINE of 32 rays over the screen picture; slot 0's factors push the coordinates.
as::FieldBlock ScreenFan(float factor, std::uint32_t rimColor) {
  return as::EffectElement(Ov::kEftShine)
      .Set<std::int16_t>(eft::kFadeIn, 0)
      .Set<std::int16_t>(eft::kKeep, -1)
      .Set<std::uint8_t>(eft::kBlendMode, 2)
      .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, 1)
      .Set<float>(eft::Slot(0) + eft::kFactorA, factor)
      .Set<float>(eft::Slot(0) + eft::kFactorB, factor)
      .Set<std::uint8_t>(eft::kShineRays, 32)
      .Set<float>(eft::kShineLength, 70.0f)
      .Set<float>(eft::kShineLength + 4, 70.0f)
      .Set<std::uint32_t>(eft::kShineRimColor, rimColor)
      .Set<std::uint32_t>(eft::kShineRimColor + 4, rimColor);
}

TEST_P(GeometryGl, ReferencePictureOfAShineScreenFan) {
  // The picture pushed together: the rim samples it 1.75 times as far from the centre as it lies.
  DrawPicture();
  DrawElement(ScreenFan(0.25f, 0x80FFFFFFu), 2);
  ExpectTargetMatches("shine_screen.png");
}

TEST_P(GeometryGl, AScreenFanAtRestReproducesThePictureBehindIt) {
  DrawPicture();
  const Picture before = ReadTarget();
  DrawElement(ScreenFan(1.0f, 0xFFFFFFFFu), 2);
  EXPECT_EQ(ChangedPixels(ReadTarget(), before), 0);
  // Pushed by a factor of 0.5 the disc shows the picture shrunk: it was drawn.
  DrawPicture();
  DrawElement(ScreenFan(0.5f, 0xFFFFFFFFu), 2);
  EXPECT_GT(ChangedPixels(ReadTarget(), before), 100);
}

TEST_P(GeometryGl, ReferencePictureOfAnOrb) {
  DrawPicture();
  // Red at the top through green to blue at the bottom, the camera looking down on it from the front.
  DrawElement(as::EffectElement(Ov::kEftOrb)
                  .Set<std::int16_t>(eft::kFadeIn, 0)
                  .Set<std::int16_t>(eft::kKeep, -1)
                  .Set<std::uint8_t>(eft::kBlendMode, 2)
                  .Set<float>(eft::kRotation, -90.0f)
                  .Set<float>(eft::kOrbRadius, 80.0f)
                  .Set<float>(eft::kOrbRadius + 4, 80.0f)
                  .Set<float>(eft::kOrbVerticalRadius, 80.0f)
                  .Set<float>(eft::kOrbVerticalRadius + 4, 80.0f)
                  .Set<std::uint32_t>(eft::kOrbTopColor, 0xFFFF2020u)
                  .Set<std::uint32_t>(eft::kOrbTopColor + 4, 0xFFFF2020u)
                  .Set<std::uint32_t>(eft::kOrbMiddleColor, 0xC020FF20u)
                  .Set<std::uint32_t>(eft::kOrbMiddleColor + 4, 0xC020FF20u)
                  .Set<std::uint32_t>(eft::kOrbBottomColor, 0x802020FFu)
                  .Set<std::uint32_t>(eft::kOrbBottomColor + 4, 0x802020FFu),
              2);
  ExpectTargetMatches("orb.png");
}

INSTANTIATE_TEST_SUITE_P(Backend, GeometryGl, ::testing::Values(true), render_test::ClipControlName);

}  // namespace
