// The effect programs on the GL backend (llvmpipe), pixels read back: each shading variant's colour,
// the mask curve, the pixel variants' shaping, the screen picture, and one reference picture of every
// shading variant under every pixel variant (reference/shading.png beside this file). To accept a new
// picture after a change of the programs, look at it and run
//
//   VEMRA_UPDATE_REFERENCE=1 build/tests/effects_graphics_tests --gtest_filter='*ReferencePicture*'

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "effects/runtime/graphics/graphics.h"
#include "support/render/gl_module.h"
#include "point_texture.h"
#include "support/reference_picture.h"

namespace {

namespace Gfx = Brel::D3D11Graphics;
namespace fs = std::filesystem;
using render_test::GlModuleTest;
using render_test::Near;
using render_test::Rgba;

// One corner of a quad: clip-space position, texture coordinate (the same for every coordinate set),
// colour and the per-vertex mask offset of variant 11.
struct Corner {
  float x, y, u, v;
  Rgba color;
  float maskOffset = 0;
};
using Quad = std::array<Corner, 4>;  // top left, top right, bottom right, bottom left

Quad Rectangle(float x0, float y0, float x1, float y1, const std::array<Rgba, 4>& colors,
               float maskOffset = 0) {
  return {Corner{x0, y0, 0, 0, colors[0], maskOffset}, Corner{x1, y0, 1, 0, colors[1], maskOffset},
          Corner{x1, y1, 1, 1, colors[2], maskOffset}, Corner{x0, y1, 0, 1, colors[3], maskOffset}};
}
Quad FullTarget(const Rgba& color, float maskOffset = 0) {
  return Rectangle(-1, 1, 1, -1, {color, color, color, color}, maskOffset);
}

using effects_gl_test::PointTexture;

class EffectsGraphicsGl : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    resources_ = std::make_unique<Ov::cGraphicsResources>();
    graphics_ = std::make_unique<Ov::sGraphics>(*resources_);
    // Left red, right blue; the flow texel moves u by 0.502, the mask texel passes everything.
    base_ = PointTexture(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}});
    mask_ = PointTexture(1, 1, {{128, 0, 0, 255}});
    flow_ = PointTexture(1, 1, {{128, 0, 0, 255}});
    // Drawn into a target of our own, which any size of picture can have; PixelVariantsShapeForTheirBlend
    // also draws into the back buffer.
    target_ = Gfx::CreateRenderTarget(kSize, kSize);
    ASSERT_NE(target_, nullptr);
    Gfx::SetRenderTarget(target_.get());
  }
  void TearDown() override {
    Gfx::SetRenderTarget(nullptr);
    target_.reset();
    base_.reset();
    mask_.reset();
    flow_.reset();
    graphics_.reset();
    resources_.reset();
    GlModuleTest::TearDown();
  }

  // Writes the quad in the vertex format of the variant's program and draws it as two triangles.
  void DrawQuad(std::uint8_t variant, std::uint8_t blendMode, const Ov::cShadeParam& param,
                const Quad& quad) {
    const Halvex::CInputLayoutData* set = resources_->standardLayouts.get();
    std::uint32_t format = Ov::kFormatPositionColorUv;
    int texcoords = 1;
    if (variant == 0 || variant == 3 || variant == 5 || variant == 7)
      format = Ov::kFormatPositionColor, texcoords = 0;
    if (variant >= 9) {
      static constexpr std::uint32_t kSets[] = {1, 2, 5};
      set = graphics_->layoutSets[kSets[variant - 9]].get();
      format = 0;
      texcoords = variant == 9 ? 2 : 3;
    }
    {
      Ov::cScopedMapTempVBIL map(*resources_, 4, set, format);
      std::uint8_t* out = map.data();
      ASSERT_NE(out, nullptr);
      for (const Corner& c : quad) {
        auto floats = [&out](std::initializer_list<float> values) {
          for (float value : values) std::memcpy(out, &value, 4), out += 4;
        };
        floats({c.x, c.y, 0.5f});
        for (int channel : c.color) *out++ = std::uint8_t(channel);
        for (int t = 0; t < texcoords; ++t) {
          floats({c.u, c.v});
          if (t == 1 && variant == 11) floats({c.maskOffset});
        }
      }
    }
    graphics_->setMaterial3(blendMode, base_.get(), mask_.get(), flow_.get(), variant);
    graphics_->setShaderConstants(variant, false, &param);
    graphics_->bindQuadIndices();
    graphics_->draw(6, 2);
  }

  std::unique_ptr<Ov::cGraphicsResources> resources_;
  std::unique_ptr<Ov::sGraphics> graphics_;
  Picture ReadTarget() const { return Read(target_->texture.get()); }
  // Gfx::Clear clears only the back buffer.
  static void ClearTarget(const Brel::D3D11RenderTarget& target, const Rgba& color) {
    Gfx::GetContext().ClearRenderTargetView(
        *target.rtv, {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f});
  }

  std::shared_ptr<Halvex::CFileTexture> base_, mask_, flow_;
  std::shared_ptr<Brel::D3D11RenderTarget> target_;
};

int Channel(double value) { return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

TEST_P(EffectsGraphicsGl, EachShadingVariantComputesItsColour) {
  // Read at u = 0.26, v = 0.76: the base texture's left texel; turned by 90 degrees, u becomes 0.76 and
  // the right texel shows, as it does when the flow texel moves u by 0.502 (variants 10 and 11).
  const Rgba vertex = {255, 128, 64, 255};
  Ov::cShadeParam param{{0.5f, 1.0f, 2.0f}, 1.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f};
  Ov::cShadeParam contrast = param;
  contrast.contrast = 2.0f;
  Ov::cShadeParam rotated = param;
  rotated.uvRotBase = 90.0f;
  const double g = 128 / 255.0, b = 64 / 255.0;
  const Rgba vertexColour = vertex;
  const Rgba redTimesVertex = {255, 0, 0, 255};  // red texel times (1, 0.5, 0.25, 1)
  const Rgba blueTimesVertex = {0, 0, 64, 255};
  const Rgba intensity = {Channel(0.5), Channel(g), Channel(2 * b), 255};
  const Rgba intensityPow2 = {Channel(0.25), Channel(g * g), Channel(4 * b * b), 255};
  const Rgba texelIntensity = {Channel(0.5), 0, 0, 255};
  const Rgba texelIntensityPow2 = {Channel(0.25), 0, 0, 255};
  const Rgba blueIntensity = {0, 0, Channel(2 * b), 255};
  struct Case {
    std::uint8_t variant;
    const Ov::cShadeParam* param;
    Rgba expected;
  };
  const Case cases[] = {
      {0, &param, vertexColour},     {1, &param, redTimesVertex},
      {2, &param, redTimesVertex},   {2, &rotated, blueTimesVertex},
      {3, &param, vertexColour},     {4, &param, redTimesVertex},
      {5, &param, intensity},        {6, &param, texelIntensity},
      {7, &contrast, intensityPow2}, {8, &contrast, texelIntensityPow2},
      {9, &param, texelIntensity},   {10, &param, blueIntensity},
      {11, &param, blueIntensity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << int(c.variant) << " rotation " << c.param->uvRotBase);
    ClearTarget(*target_, {0, 0, 0, 255});
    DrawQuad(c.variant, 0, *c.param, FullTarget(vertex, 0.1f));
    EXPECT_TRUE(Near(ReadTarget().At(16, 48), c.expected, 2));
  }
}

TEST_P(EffectsGraphicsGl, MaskCurveRisesFromOffset046To054) {
  mask_ = PointTexture(1, 1, {{0, 0, 0, 255}});
  for (const auto& [offset, alpha] : {std::pair{0.46f, 0}, std::pair{0.5f, 128}, std::pair{0.54f, 255}}) {
    Ov::cShadeParam param;
    param.maskOffset = offset;
    SCOPED_TRACE(testing::Message() << "offset " << offset);
    for (std::uint8_t variant : {9, 11}) {  // 11 takes the offset from its vertices
      ClearTarget(*target_, {0, 0, 0, 0});
      DrawQuad(variant, 0, param, FullTarget({255, 255, 255, 255}, offset));
      EXPECT_NEAR(ReadTarget().At(32, 32)[3], alpha, 2) << "variant " << int(variant);
    }
  }
}

TEST_P(EffectsGraphicsGl, PixelVariantOneCutsAtHalfAlphaAndDrawsOpaque) {
  const Ov::cShadeParam white;
  for (const auto& [alpha, expected] :
       {std::pair{125, Rgba{0, 255, 0, 255}}, std::pair{128, Rgba{255, 0, 0, 255}}}) {
    base_ = PointTexture(1, 1, {{255, 0, 0, alpha}});
    ClearTarget(*target_, {0, 255, 0, 255});
    DrawQuad(1, 1, white, FullTarget({255, 255, 255, 255}));  // mode 1: pixel variant 1, alpha blending
    EXPECT_TRUE(Near(ReadTarget().At(32, 32), expected, 1)) << "texel alpha " << alpha;
  }
}

TEST_P(EffectsGraphicsGl, PixelVariantsShapeForTheirBlendOverGrey) {
  const Rgba colour = {255, 51, 153, 128};
  const double c[3] = {1.0, 0.2, 0.6}, a = 128 / 255.0, grey = 128 / 255.0;
  auto each = [&](auto shape) {
    return Rgba{Channel(shape(c[0])), Channel(shape(c[1])), Channel(shape(c[2]))};
  };
  const Rgba premultiplied = each([&](double x) { return x * a; });
  struct Case {
    std::uint8_t mode;
    Rgba expected;
  };
  const Case cases[] = {
      {11, premultiplied},                                             // variant 2, opaque
      {7, each([&](double x) { return x * a * (1 - grey) + grey; })},  // variant 2, screen
      {5, each([&](double x) { return ((x - 1) * a + 1) * grey; })},   // variant 3, multiply
      {6, each([&](double x) { return (x - 0.5) * a + 0.5; })},        // variant 4, opaque
      {8, premultiplied},                                              // variant 5, opaque
  };
  // Our target, then the back buffer, which each read-back takes out of the window and the next clear
  // puts back.
  for (Brel::D3D11RenderTarget* target : {target_.get(), Gfx::State().backBuffer.get()}) {
    Gfx::SetRenderTarget(target);
    for (const Case& k : cases) {
      ClearTarget(*target, {128, 128, 128, 255});
      DrawQuad(0, k.mode, Ov::cShadeParam{}, FullTarget(colour));
      const Rgba got = Read(target->texture.get()).At(32, 32);
      EXPECT_TRUE(Near({got[0], got[1], got[2], 0}, {k.expected[0], k.expected[1], k.expected[2], 0}, 2))
          << "mode " << int(k.mode)
          << (target == target_.get() ? " into our target" : " into the back buffer");
    }
  }
}

TEST_P(EffectsGraphicsGl, ScreenPictureCopiesTheTarget) {
  std::vector<Rgba> checks;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      checks.push_back((x + y) % 2 ? Rgba{255, 255, 255, 255} : Rgba{20, 40, 200, 255});
  base_ = PointTexture(8, 8, checks);
  // Our target, then the back buffer: each picture takes its target's size and format.
  for (Brel::D3D11RenderTarget* target : {target_.get(), Gfx::State().backBuffer.get()}) {
    Gfx::SetRenderTarget(target);
    ClearTarget(*target, {0, 0, 0, 0});
    DrawQuad(4, 0, Ov::cShadeParam{}, FullTarget({255, 255, 255, 255}));
    graphics_->screenPicture.beginGroupDraw();
    const Halvex::CFileTexture* picture = graphics_->screenPicture.picture();
    ASSERT_NE(picture->texture, nullptr);
    EXPECT_EQ(picture->texture->texture->Desc().format, target->texture->Desc().format);
    const Picture screen = Read(target->texture.get());
    const Picture copy = Read(picture->texture->texture.get());
    for (std::uint32_t y = 0; y < kSize; y += 3)
      for (std::uint32_t x = 0; x < kSize; x += 3)
        ASSERT_EQ(copy.At(x, y), screen.At(x, y)) << x << ", " << y;
    EXPECT_EQ(screen.At(4, 4), (Rgba{20, 40, 200, 255}));
    EXPECT_EQ(screen.At(12, 4), (Rgba{255, 255, 255, 255}));
  }
}

// Reference picture: rows are shading variants 0-11, columns pixel variants 0-5 (each drawn under a
// blend mode of that variant) over a grey cell.
constexpr std::uint32_t kCell = 32;
constexpr std::uint32_t kColumns = 6, kRows = 12;
constexpr std::uint8_t kModeOfPixelVariant[kColumns] = {0, 1, 11, 5, 6, 8};

TEST_P(EffectsGraphicsGl, ReferencePictureOfEveryShadingAndPixelVariant) {
  const std::uint32_t width = kColumns * kCell, height = kRows * kCell;
  auto target = Gfx::CreateRenderTarget(width, height);
  ASSERT_NE(target, nullptr);
  Gfx::SetRenderTarget(target.get());
  ClearTarget(*target, {128, 128, 128, 255});
  // A gradient picture with falling alpha, a mask ramp, a flow swirl.
  std::vector<Rgba> picture, ramp, swirl;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      picture.push_back({x * 36, y * 36, 255 - x * 30, 255 - y * 30});
      ramp.push_back({x * 36, 0, 0, 255});
      swirl.push_back({(x * 73 + y * 29) % 256, (x * 17 + y * 91) % 256, 0, 255});
    }
  base_ = PointTexture(8, 8, picture);
  base_->samplerIndex = 1;
  mask_ = PointTexture(8, 8, ramp);
  flow_ = PointTexture(8, 8, swirl);
  Ov::cShadeParam param{{1.2f, 0.9f, 0.7f}, 1.5f, 0.1f, 0.1f, 30.0f, 15.0f, 45.0f};
  const std::array<Rgba, 4> corners = {Rgba{255, 255, 255, 255}, Rgba{255, 160, 40, 220},
                                       Rgba{40, 255, 255, 140}, Rgba{255, 60, 255, 70}};
  for (std::uint32_t row = 0; row < kRows; ++row)
    for (std::uint32_t column = 0; column < kColumns; ++column) {
      auto clipX = [&](std::uint32_t px) { return -1.0f + 2.0f * float(px) / float(width); };
      auto clipY = [&](std::uint32_t py) { return 1.0f - 2.0f * float(py) / float(height); };
      const std::uint32_t x0 = column * kCell + 2, y0 = row * kCell + 2;
      DrawQuad(std::uint8_t(row), kModeOfPixelVariant[column], param,
               Rectangle(clipX(x0), clipY(y0), clipX(x0 + kCell - 4), clipY(y0 + kCell - 4), corners, 0.05f));
    }
  const Picture drawn = Read(target->texture.get());
  Gfx::SetRenderTarget(nullptr);
  vemra::testing::RgbPicture frame{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) frame.rgb.push_back(std::uint8_t(drawn.At(x, y)[c]));

  vemra::testing::ExpectMatchesReference(frame, fs::path(VEMRA_TEST_DATA_DIR) / "reference" / "shading.png");
}

INSTANTIATE_TEST_SUITE_P(Backend, EffectsGraphicsGl, ::testing::Bool(), render_test::ClipControlName);

}  // namespace
