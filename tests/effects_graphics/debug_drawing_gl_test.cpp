// Debug primitives and debug text on the GL backend (llvmpipe), pixels read back: the screen rectangle's
// scale, the glyph cells of a test font sheet, and one reference picture of a circle, a capsule, a
// cylinder, a pivot and a line of text (reference/debug.png beside this file; see
// support/reference_picture.h to accept a new one).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/debug/debug_drain.h"
#include "effects/runtime/debug/prim_queue.h"
#include "effects/runtime/debug/print.h"
#include "effects/runtime/graphics/graphics.h"
#include "support/reference_picture.h"
#include "support/render/gl_module.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
using Ov::Color;
using Ov::Vec3;
using render_test::GlModuleTest;
using render_test::Near;
using render_test::Rgba;

constexpr Rgba kBackground = {0, 0, 0, 255};

// The colour of the glyph block of font cell (column, row).
Rgba CellColour(int column, int row) { return {40 + column * 13, 60 + row * 35, 250 - column * 9, 255}; }

// A font sheet of 16 x 6 cells of cellWidth x cellHeight texels: each cell a block of its own colour
// inside a one-texel transparent border.
std::shared_ptr<Halvex::CFileTexture> FontSheet(int cellWidth, int cellHeight) {
  const int width = 16 * cellWidth, height = 6 * cellHeight;
  std::vector<Rgba> texels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int inX = x % cellWidth, inY = y % cellHeight;
      const bool border = inX == 0 || inY == 0 || inX == cellWidth - 1 || inY == cellHeight - 1;
      texels.push_back(border ? Rgba{0, 0, 0, 0} : CellColour(x / cellWidth, y / cellHeight));
    }
  auto font = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0);
  font->texture = render_test::MakeRgbaTexture(std::uint32_t(width), std::uint32_t(height), texels);
  return font;
}

class DebugDrawingGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    resources_ = std::make_unique<Ov::cGraphicsResources>();
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    prims_ = std::make_unique<Ov::sPrim>();
    printer_ = std::make_unique<Ov::sPrint>();
    smallFont_ = FontSheet(8, 16);
    largeFont_ = FontSheet(12, 24);
    printer_->smallFont = smallFont_.get();
    printer_->largeFont = largeFont_.get();
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    printer_.reset();
    prims_.reset();
    smallFont_.reset();
    largeFont_.reset();
    graphics_.reset();
    resources_.reset();
    GlModuleTest::TearDown();
  }

  // A render target of its own, made current and cleared to the background.
  void Target(std::uint32_t width, std::uint32_t height) {
    target_ = Gfx::CreateRenderTarget(width, height);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
    Gfx::GetContext().ClearRenderTargetView(*target_->rtv, {0, 0, 0, 1});
  }
  Picture Drawn() {
    Ov::DrainDebugDrawing(graphics_->drawList);
    return Read(target_->texture.get());
  }

  std::unique_ptr<Ov::cGraphicsResources> resources_;
  std::unique_ptr<Ov::sGraphics> graphics_;
  std::unique_ptr<Ov::sPrim> prims_;
  std::unique_ptr<Ov::sPrint> printer_;
  std::shared_ptr<Halvex::CFileTexture> smallFont_, largeFont_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

TEST_P(DebugDrawingGl, RectangleOfTheReferenceHeightFillsTheDefaultScreenHeight) {
  // The screen matrix is for 1920 x 1080; the target is a tenth of that.
  Ov::sCamera cameras;
  Target(192, 108);
  ASSERT_FALSE(HasFatalFailure());
  Ov::cPrim2Rect rect;
  rect.width = rect.height = 720;
  rect.colour = Color(0xFFFFFFFFu);
  prims_->add2Rect(rect);
  const Picture picture = Drawn();
  const Rgba white = {255, 255, 255, 255};
  for (auto [x, y] : {std::pair{0, 0}, std::pair{106, 0}, std::pair{0, 107}, std::pair{106, 107}})
    EXPECT_TRUE(Near(picture.At(x, y), white, 1)) << x << ", " << y;
  for (auto [x, y] : {std::pair{109, 0}, std::pair{109, 107}, std::pair{191, 50}})
    EXPECT_TRUE(Near(picture.At(x, y), kBackground, 1)) << x << ", " << y;
}

TEST_P(DebugDrawingGl, GlyphsOfTextLandInTheirCells) {
  Ov::sCamera cameras(Ov::ScreenSize{kSize, kSize});
  graphics_->screenHeight = 720;  // the small font, one pixel a reference unit
  Target(kSize, kSize);
  ASSERT_FALSE(HasFatalFailure());
  printer_->print("AB", nullptr);
  const Picture picture = Drawn();
  EXPECT_TRUE(Near(picture.At(4, 8), CellColour(1, 2), 1));   // 'A' = 0x41
  EXPECT_TRUE(Near(picture.At(12, 8), CellColour(2, 2), 1));  // 'B'
  // B's transparent border, and past the text: the background's colour.
  for (auto [x, y] : {std::pair{8, 8}, std::pair{20, 8}, std::pair{4, 20}}) {
    Rgba colour = picture.At(x, y);
    colour[3] = 255;  // the blend leaves alpha of its own
    EXPECT_TRUE(Near(colour, kBackground, 1)) << x << ", " << y;
  }
}

TEST_P(DebugDrawingGl, ReferencePictureOfEveryShapeAndText) {
  constexpr std::uint32_t kWidth = 256, kHeight = 144;
  const Ov::ScreenSize screen{kWidth, kHeight};
  Ov::sCamera cameras(screen);
  Ov::tCamera camera(&cameras, screen);
  camera.setDesired({0, 60, -400}, {0, 0, 0}, 50, 0);
  camera.applyDesired();
  camera.updateMatrices();
  cameras.currentCamera = &camera;
  graphics_->screenHeight = 720;
  Target(kWidth, kHeight);
  ASSERT_FALSE(HasFatalFailure());

  Ov::cPrimCircle circle;
  circle.centre = {-120, 40, 0};
  circle.radius = 40;
  circle.colour = Color(0xFFFFE040u);
  prims_->addCircle(circle, 0, 0);
  Ov::cPrimCapsule capsule;
  capsule.a = {-40, -20, 0};
  capsule.b = {20, 70, 30};
  capsule.radius = 18;
  capsule.colour = Color(0xC040FF80u);
  prims_->addCapsule(capsule, 0, 0);
  Ov::cPrimCylinder cylinder;
  cylinder.centre = {110, 20, 0};
  cylinder.axis = {0.3f, 1, 0.2f};
  cylinder.radius = 35;
  cylinder.height = 80;
  cylinder.widen = 0.3f;
  cylinder.colour = Color(0xFF60A0FFu);
  cylinder.segments = 12;
  prims_->addCylinder(cylinder);
  Ov::cPrimPivot pivot;
  Ov::RotateMatrixDeg(pivot.matrix, {20, 30, 0});
  pivot.matrix.setTranslation({-60, -70, 0});
  pivot.size = 50;
  prims_->addPivot(pivot);
  printer_->cursors[0].cursorX = 8;
  printer_->cursors[0].cursorY = 120;
  const Color orange(0xFFFFA040u);
  printer_->print("Debug {1.5} ~ok", &orange);

  const Picture drawn = Drawn();
  vemra::testing::RgbPicture frame{kWidth, kHeight, {}};
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) frame.rgb.push_back(std::uint8_t(drawn.At(x, y)[c]));
  vemra::testing::ExpectMatchesReference(
      frame, std::filesystem::path(VEMRA_TEST_DATA_DIR) / "reference" / "debug.png");
}

INSTANTIATE_TEST_SUITE_P(Backend, DebugDrawingGl, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
