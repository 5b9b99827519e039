// The spark kinds on llvmpipe against reference pictures (tests/effects_kinds/reference, 320 x 180):
// crackling bolts with branches, a burst of polyline sparks, a burst of textured ribbons with the width
// profile and a burst of ribbons sampling the screen picture. To accept new pictures, look at them and run
//
//   VEMRA_UPDATE_REFERENCE=1 build/tests/effects_kinds_gl_tests --gtest_filter='SparkGl*'

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../effects_graphics/point_texture.h"
#include "../effects_kinds/screen_engine.h"
#include "effect_spark_fields.h"
#include "effects/kinds/spark/spark_kinds.h"
#include "effects/kinds/spark/spark_param.h"
#include "support/reference_picture.h"
#include "support/render/gl_module.h"

namespace {

namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
namespace elect = vemra::assets::eft::elect;
namespace spark = vemra::assets::eft::spark;
namespace fs = std::filesystem;
namespace Gfx = Brel::D3D11Graphics;
using render_test::GlModuleTest;
using render_test::Rgba;

constexpr std::uint32_t kWidth = 320, kHeight = 180;
constexpr std::uint32_t kStripesId = 100;

class SparkGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    Ov::RegisterSparkKinds();
    engine_ = std::make_unique<effects_test::ScreenEngine>(kWidth, kHeight);
    engine_->graphics->drawHook = nullptr;  // the test draws each task itself
    // Bright and pale stripes along u.
    std::vector<Rgba> stripes;
    for (int x = 0; x < 8; ++x) stripes.push_back(x % 2 ? Rgba{255, 230, 120, 255} : Rgba{255, 120, 40, 200});
    stripes_ = effects_gl_test::PointTexture(8, 1, stripes);
    engine_->effect->textureLookup = [this](std::uint32_t id) -> const Halvex::CFileTexture* {
      if (id == Ov::kScreenTextureFB || id == Ov::kScreenTextureRS)
        return engine_->graphics->screenPicture.picture();
      return id == kStripesId ? stripes_.get() : nullptr;
    };
    target_ = Gfx::CreateRenderTarget(kWidth, kHeight);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
    Gfx::GetContext().ClearRenderTargetView(*target_->rtv, {0.05f, 0.05f, 0.1f, 1});
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    engine_.reset();
    stripes_.reset();
    GlModuleTest::TearDown();
  }

  // Starts the element at `at`, runs `frames` frames and draws it once.
  void DrawElement(const as::FieldBlock& element, int frames, Ov::Vec3 at = {}) {
    Ov::tEftBase* task = engine_->Start<Ov::tEftBase>(element, Ov::cAttachmentRot(at));
    ASSERT_NE(task, nullptr);
    engine_->Frame(frames);
    task->drawCallback();
  }

  void ExpectTargetMatches(const std::string& reference) const {
    const Picture drawn = Read(target_->texture.get());
    vemra::testing::RgbPicture frame{kWidth, kHeight, {}};
    int lit = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        for (int k = 0; k < 3; ++k) frame.rgb.push_back(std::uint8_t(drawn.At(x, y)[k]));
        lit += drawn.At(x, y)[0] + drawn.At(x, y)[1] > 120 ? 1 : 0;
      }
    EXPECT_GT(lit, 100) << "too little drawn for " << reference;
    const fs::path folder = fs::path(VEMRA_TEST_DATA_DIR).parent_path() / "effects_kinds" / "reference";
    vemra::testing::ExpectMatchesReference(frame, folder / reference);
  }

  std::unique_ptr<effects_test::ScreenEngine> engine_;
  std::shared_ptr<Halvex::CFileTexture> stripes_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

TEST_P(SparkGl, ReferencePictureOfBolts) {
  // Bolts crackling sideways from the left, blue-white, with branches.
  DrawElement(as::EffectElement(Ov::kEftElect)
                  .Set<std::uint8_t>(eft::kBlendMode, 2)
                  .Set<std::uint16_t>(eft::kPoolSize, 6)
                  .Set<std::uint8_t>(eft::kEmitCount, 3)
                  .Set<float>(eft::kRotation + 4, 90.0f)  // bolts along world +x
                  .Set<std::int16_t>(elect::kSpinRange, 25)
                  .Set<float>(elect::kBoltLength, 600.0f)
                  .Set<float>(elect::kBoltLength + 4, 750.0f)
                  .Set<float>(elect::kBendAngle, 35.0f)
                  .Set<float>(elect::kStartWidth, 8.0f)
                  .Set<float>(elect::kStartWidth + 4, 12.0f)
                  .Set<float>(elect::kEndWidth, 2.0f)
                  .Set<float>(elect::kEndWidth + 4, 3.0f)
                  .Set<std::uint32_t>(elect::kStartColor, 0xFFE0F0FFu)
                  .Set<std::uint32_t>(elect::kStartColor + 4, 0xFFE0F0FFu)
                  .Set<std::uint32_t>(elect::kEndColor, 0x604080FFu)
                  .Set<std::uint32_t>(elect::kEndColor + 4, 0x604080FFu),
              1, {-400, 0, 0});
  ExpectTargetMatches("elect.png");
}

// Sparks flung up and out, falling back under the pull.
as::FieldBlock Burst() {
  return as::EffectElement(Ov::kEftSpark)
      .Set<std::uint8_t>(eft::kBlendMode, 2)
      .Set<std::uint16_t>(eft::kPoolSize, 24)
      .Set<std::uint8_t>(eft::kEmitCount, 24)
      .Set<float>(eft::kRotation, -90.0f)  // the cone about world +y, up the picture
      .Set<std::uint8_t>(spark::kPointsMin, 8)
      .Set<std::uint8_t>(spark::kPointsMax, 10)
      .Set<std::int16_t>(spark::kKeep, 20)
      .Set<std::int16_t>(spark::kKeep + 2, 20)
      .Set<std::int16_t>(spark::kAngleMin, 10)
      .Set<std::int16_t>(spark::kAngleMax, 60)
      .Set<float>(spark::kSpeedMin, 30.0f)
      .Set<float>(spark::kSpeedMax, 45.0f)
      .Set<float>(spark::kPull, -3.0f)
      .Set<float>(spark::kPullChange, 0.0f);
}

TEST_P(SparkGl, ReferencePictureOfPolylineSparks) {
  DrawElement(Burst(), 9, {0, -200, 0});
  ExpectTargetMatches("spark_lines.png");
}

TEST_P(SparkGl, ReferencePictureOfTexturedRibbonsWithTheWidthProfile) {
  DrawElement(Burst()
                  .Set<std::uint32_t>(spark::kFlags, Ov::kSparkWidthProfile)
                  .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, kStripesId)
                  .Set<float>(eft::Slot(0) + eft::kUScale, 8.0f)
                  .Set<float>(spark::kFrontWidthMin, 3.0f)
                  .Set<float>(spark::kFrontWidthMax, 3.0f)
                  .Set<float>(spark::kEndWidthMin, 14.0f)
                  .Set<float>(spark::kEndWidthMax, 14.0f),
              9, {0, -200, 0});
  ExpectTargetMatches("spark_ribbon.png");
}

TEST_P(SparkGl, ReferencePictureOfRibbonsSamplingTheScreen) {
  // Cells of four colours behind. Drawn additively in white fading out along the trail, each ribbon
  // adds the cells it crosses to themselves: the ribbons show the cells brightened where they lie,
  // with the cells' edges running straight through them.
  std::vector<Rgba> cells;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const int colour = (x + y) % 4;
      cells.push_back(colour == 0   ? Rgba{110, 30, 30, 255}
                      : colour == 1 ? Rgba{30, 100, 40, 255}
                      : colour == 2 ? Rgba{40, 50, 120, 255}
                                    : Rgba{90, 90, 30, 255});
    }
  auto background = render_test::MakeRgbaTexture(8, 4, cells);
  SetTransformAndColor({1, 1, 1, 1});
  UseTexturedShaders(2, background.get(), 0);
  DrawFullQuad();
  engine_->graphics->screenPicture.beginGroupDraw();
  DrawElement(Burst()
                  .Set<std::uint32_t>(spark::kFlags, Ov::kSparkWidthProfile)
                  .Set<std::uint8_t>(eft::kBlendMode, 3)
                  .Set<std::uint32_t>(eft::Slot(0) + eft::kTextureId, Ov::kScreenTextureFB)
                  .Set<std::uint32_t>(spark::kFrontColorStart, 0xFFFFFFFFu)
                  .Set<std::uint32_t>(spark::kFrontColorEnd, 0xFFFFFFFFu)
                  .Set<std::uint32_t>(spark::kEndColorStart, 0x00FFFFFFu)
                  .Set<std::uint32_t>(spark::kEndColorEnd, 0x00FFFFFFu)
                  .Set<float>(spark::kFrontWidthMin, 4.0f)
                  .Set<float>(spark::kFrontWidthMax, 4.0f)
                  .Set<float>(spark::kEndWidthMin, 16.0f)
                  .Set<float>(spark::kEndWidthMax, 16.0f),
              9, {0, -200, 0});
  ExpectTargetMatches("spark_screen.png");
}

INSTANTIATE_TEST_SUITE_P(Backends, SparkGl, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
