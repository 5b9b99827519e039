// The screen kinds on the GL backend (llvmpipe), over a checkerboard drawn first into a 320 x 180
// target: RIPPLE refracts the picture behind it, BLUR draws it again, FXLINE's speed lines keep their
// band clear and move every frame; one reference picture of each (reference/ beside this file). To
// accept new pictures after a change, look at them and run
//
//   VEMRA_UPDATE_REFERENCE=1 build/tests/effects_graphics_tests --gtest_filter='*ScreenKinds*Reference*'

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "effect_files.h"
#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/graphics/graphics.h"
#include "support/render/gl_reference_picture.h"
#include "screen_engine.h"
#include "support/render/gl_module.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace fs = std::filesystem;
namespace as = vemra::assets;
namespace eft = vemra::assets::eft;
using render_test::GlModuleTest;
using render_test::Rgba;

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 180;

class ScreenKindsGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    engine_ = std::make_unique<effects_test::ScreenEngine>(kWidth, kHeight);
    graphics_ = engine_->graphics.get();
    resources_ = engine_->resources.get();
    target_ = Gfx::CreateRenderTarget(kWidth, kHeight);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
    // 16 x 9 squares of 20 pixels, two colours shaded across the board so that a moved square shows.
    std::vector<Rgba> texels;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 16; ++x)
        texels.push_back((x + y) % 2 ? Rgba{230, 200 - 10 * y, 40 + 12 * x, 255}
                                     : Rgba{30, 60 + 15 * y, 160, 255});
    checkers_ = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0);
    checkers_->texture = render_test::MakeRgbaTexture(16, 9, texels);
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    checkers_.reset();
    engine_.reset();
    GlModuleTest::TearDown();
  }

  // A picture over the whole target, in screen pixels.
  void DrawPicture(const Halvex::CFileTexture& picture) {
    graphics_->setMaterial(0, &picture, nullptr);
    graphics_->setShaderConstants(1, true, nullptr);
    {
      Ov::cScopedMapTempVB<Ov::kFormatPositionColorUv> map(*resources_, 4);
      auto* v = map.data<Ov::VertexPositionColorUv>();
      ASSERT_NE(v, nullptr);
      const Ov::VertexColor white(Ov::Color(0xFFFFFFFFu));
      v[0] = {{0, 0, 0}, white, 0, 0};
      v[1] = {{0, float(kHeight), 0}, white, 0, 1};
      v[2] = {{float(kWidth), 0, 0}, white, 1, 0};
      v[3] = {{float(kWidth), float(kHeight), 0}, white, 1, 1};
    }
    graphics_->drawVertices(4, 3);
  }

  Ov::tEftBase* Start(const as::FieldBlock& element) { return engine_->Start(element); }
  void Frame(int count = 1) { engine_->Frame(count); }

  // The picture, then the task's draw over it as a group draw makes it; the target's pixels.
  Picture DrawOver(Ov::tEftBase* task, const Halvex::CFileTexture& picture) {
    DrawPicture(picture);
    graphics_->screenPicture.beginGroupDraw();
    task->drawCallback();
    return Read(target_->texture.get());
  }
  Picture DrawOverCheckers(Ov::tEftBase* task) { return DrawOver(task, *checkers_); }
  Picture Checkers() {
    DrawPicture(*checkers_);
    return Read(target_->texture.get());
  }

  // Pixels that differ by more than `tolerance` in some channel, within the rectangle.
  static int Differing(const Picture& a, const Picture& b, int tolerance, std::uint32_t x0 = 0,
                       std::uint32_t y0 = 0, std::uint32_t x1 = kWidth, std::uint32_t y1 = kHeight) {
    int count = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) {
        const Rgba p = a.At(x, y), q = b.At(x, y);
        for (int c = 0; c < 3; ++c)
          if (std::abs(p[c] - q[c]) > tolerance) {
            ++count;
            break;
          }
      }
    return count;
  }

  static void ExpectReference(const Picture& drawn, const char* name) {
    render_test::ExpectPictureMatchesReference(drawn, kWidth, kHeight,
                                               fs::path(VEMRA_TEST_DATA_DIR) / "reference" / name);
  }

  std::unique_ptr<effects_test::ScreenEngine> engine_;
  Ov::sGraphics* graphics_ = nullptr;
  Ov::cGraphicsResources* resources_ = nullptr;
  std::shared_ptr<Halvex::CFileTexture> checkers_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

TEST_P(ScreenKindsGl, RippleWithoutAmplitudeLeavesThePictureAndWithItMovesTheSquares) {
  const Picture board = Checkers();
  Ov::tEftBase* still =
      Start(as::EffectElement(Ov::kEftRipple).Set<float>(eft::kRippleAmplitudeMiddle, 0.0f));
  Frame(30);
  EXPECT_EQ(Differing(DrawOverCheckers(still), board, 2), 0);

  Ov::tEftBase* wave = Start(as::EffectElement(Ov::kEftRipple).Set<float>(eft::kRipplePhaseStep, -0.5f));
  Frame(30);
  const Picture moved = DrawOverCheckers(wave);
  // The disc of radius 100 seen from 538 units at 40 degrees is about 62 pixels across on a 180-high
  // screen: inside it the squares move, well outside it nothing does.
  EXPECT_GT(Differing(moved, board, 8, 130, 60, 190, 120), 200);
  EXPECT_EQ(Differing(moved, board, 2, 0, 0, 90, kHeight), 0);
  EXPECT_EQ(Differing(moved, board, 2, 230, 0, kWidth, kHeight), 0);
  ExpectReference(moved, "ripple.png");
}

TEST_P(ScreenKindsGl, RippleMovesThePictureAlongItsRadiiOnly) {
  // A picture one texel a pixel whose red and green give each pixel's direction from the ripple's centre
  // (the screen's centre) and whose blue its distance: a wave that pushes the picture along the radii
  // changes the blue and keeps the direction, or turns it round where it pushes past the centre.
  constexpr float kCenterX = kWidth / 2.0f, kCenterY = kHeight / 2.0f;
  auto polar = [&](std::uint32_t x, std::uint32_t y) {
    const float dx = float(x) + 0.5f - kCenterX, dy = float(y) + 0.5f - kCenterY;
    return std::pair{std::atan2(dy, dx), std::hypot(dx, dy)};
  };
  std::vector<Rgba> texels;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const auto [angle, radius] = polar(x, y);
      texels.push_back({int(std::lround(128 + 120 * std::cos(angle))),
                        int(std::lround(128 + 120 * std::sin(angle))), int(std::min(255.0f, radius * 4.0f)),
                        255});
    }
  std::shared_ptr<Halvex::CFileTexture> directions =
      Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0);
  directions->texture = render_test::MakeRgbaTexture(kWidth, kHeight, texels);
  // Up to 6 pixels of push, so that rings 12 pixels and more from the centre never pass it.
  Ov::tEftBase* wave = Start(as::EffectElement(Ov::kEftRipple)
                                 .Set<float>(eft::kRippleAmplitudeMiddle, 0.02f)
                                 .Set<float>(eft::kRipplePhaseStep, -0.5f));
  Frame(30);
  DrawPicture(*directions);
  const Picture before = Read(target_->texture.get());
  const Picture after = DrawOver(wave, *directions);
  int moved = 0, checked = 0;
  float worst = 0.0f;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const auto [angle, radius] = polar(x, y);
      if (radius < 12.0f || radius > 25.0f) continue;
      const Rgba p = after.At(x, y);
      // The same direction or the opposite one: the difference of the angles, modulo pi, is near 0.
      const float seen = std::atan2(float(p[1] - 128), float(p[0] - 128));
      worst = std::max(worst, std::fabs(std::remainder(seen - angle, 3.1415927f)));
      ++checked;
      if (std::abs(p[2] - before.At(x, y)[2]) > 8) ++moved;
    }
  EXPECT_GT(checked, 1000);
  EXPECT_LT(worst, 0.1f);
  EXPECT_GT(moved, checked / 4);
}

TEST_P(ScreenKindsGl, BlurWithReachesOfOneAndFullAlphaReproducesThePicture) {
  const Picture board = Checkers();
  as::FieldBlock element = as::EffectElement(Ov::kEftBlur).Set<std::uint32_t>(eft::kBlurColor, 0xFFFFFFFFu);
  for (std::size_t reach :
       {eft::kBlurReachLeft, eft::kBlurReachTop, eft::kBlurReachRight, eft::kBlurReachBottom})
    element.Set<float>(reach, 1.0f);
  Ov::tEftBase* same = Start(element);
  Frame(30);
  EXPECT_EQ(Differing(DrawOverCheckers(same), board, 2), 0);

  // The default: reaching 1 % past every edge at alpha 224 smears the picture outward.
  Ov::tEftBase* blur = Start(as::EffectElement(Ov::kEftBlur).Set<float>(eft::kBlurReachLeft, 1.2f));
  Frame(30);
  const Picture smeared = DrawOverCheckers(blur);
  EXPECT_GT(Differing(smeared, board, 8), 1000);
  ExpectReference(smeared, "blur.png");
}

TEST_P(ScreenKindsGl, SpeedLinesKeepTheirBandClearAndMoveEveryFrame) {
  // A band of 720 reference pixels: mSpace 1, so no line comes within 22.5 pixels of the centre line.
  Ov::tEftBase* lines = Start(as::EffectElement(Ov::kEftFxLine)
                                  .Set<std::uint8_t>(eft::kFxLineFlags, 1 << 1)
                                  .Set<float>(eft::kFxLineInnerRadiusMin, 720.0f)
                                  .Set<float>(eft::kFxLineDensity, 0.3f));
  std::vector<std::set<std::uint32_t>> frames;
  for (int frame = 0; frame < 3; ++frame) {
    Frame(frame == 0 ? 20 : 1);  // fully in, then frame by frame
    const Picture board = Checkers();
    const Picture drawn = DrawOverCheckers(lines);
    std::set<std::uint32_t> rows;
    for (std::uint32_t y = 0; y < kHeight; ++y)
      if (Differing(drawn, board, 8, 0, y, kWidth, y + 1) > int(kWidth / 2)) rows.insert(y);
    for (std::uint32_t y : rows) EXPECT_TRUE(y < 90 - 22 || y > 90 + 22) << "row " << y;
    EXPECT_FALSE(rows.empty());
    frames.push_back(rows);
    if (frame == 0) ExpectReference(drawn, "fxline_speed.png");
  }
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
}

TEST_P(ScreenKindsGl, FocusWedgesReferencePicture) {
  Ov::tEftBase* wedges = Start(as::EffectElement(Ov::kEftFxLine)
                                   .Set<float>(eft::kFxLineDensity, 0.5f)
                                   .Set<std::uint32_t>(eft::kFxLineOuterColor, 0x00000000u));
  Frame(20);
  const Picture board = Checkers();
  const Picture drawn = DrawOverCheckers(wedges);
  // Lines reach from their inner radius (37.5 to 100 pixels here) past the corners; the centre is clear.
  EXPECT_EQ(Differing(drawn, board, 2, 160 - 30, 90 - 30, 160 + 30, 90 + 30), 0);
  EXPECT_GT(Differing(drawn, board, 8), 500);
  ExpectReference(drawn, "fxline_focus.png");
}

INSTANTIATE_TEST_SUITE_P(Backend, ScreenKindsGl, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
