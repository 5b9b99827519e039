// String and Number on the GL backend: what reaches the pixels.

#include "support/render/gl_module.h"

#include "framework/actor/camera.h"
#include "host/script/script_vm.h"
#include "render/primitives/camera.h"
#include "render/script/graphics.h"
#include "render/script/script_text.h"

namespace render_test {
namespace {

namespace Module = Torvan::Graphics;

// The colour of a pixel; the alpha blend writes the source alpha into the target, so it is not compared.
Rgba Colour(Rgba pixel) {
  pixel[3] = 255;
  return pixel;
}

class GlText : public GlModuleTest {
 protected:
  void SetUp() override {
    GlModuleTest::SetUp();
    if (HasFatalFailure()) return;
    vm_ = Torvan::ScriptHost::CreateVM();
    Module::Initialize(Sqrat::Table(vm_));
    Gfx::Clear(0xFF000000u);
    slot_ = std::make_shared<Torvan::DrawCommandSlot>();
    camera_ = std::make_unique<Torvan::Camera2D>();  // pixels of the 64 x 64 screen
    camera_->ConnectRenderSlot({slot_}, -100);
  }
  void TearDown() override {
    slot_.reset();
    camera_.reset();
    Brel::CurrentCamera = nullptr;
    Module::Finalize();
    if (vm_ != nullptr) sq_close(vm_);
    GlModuleTest::TearDown();
  }

  // A font over `texels` (width x height, top row first) with the given glyphs for 'a', 'b', ...
  static std::shared_ptr<Torvan::FontTexture> Font(std::uint32_t width, std::uint32_t height,
                                                   const std::vector<Rgba>& texels, float size, float margin,
                                                   const std::vector<Torvan::FontGlyph>& glyphs) {
    Torvan::FontTable table;
    table.size = size;
    table.margin = margin;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      table.index['a' + i] = std::uint16_t(table.glyphs.size());
      table.glyphs.push_back(glyphs[i]);
    }
    auto font = std::make_shared<Torvan::FontTexture>();
    font->Assign(std::move(table), MakeTexture(width, height, texels), 0, 0);
    return font;
  }
  // A string of `font` drawn 8 times larger with point sampling and the alpha blend.
  std::unique_ptr<Torvan::String> Text(std::shared_ptr<Torvan::FontTexture> font, const char* text) {
    auto s = std::make_unique<Torvan::String>();
    s->Initialize(std::move(font));
    s->sx = s->sy = 8;
    s->filter = 0;
    s->Set(text);
    s->ConnectRenderSlot({slot_}, 0);
    return s;
  }

  HSQUIRRELVM vm_ = nullptr;
  std::shared_ptr<Torvan::DrawCommandSlot> slot_;
  std::unique_ptr<Torvan::Camera2D> camera_;
};

// Column k of the texture holds ink only in channel k (b, g, r, a of the texel); glyph k reads column k
// through its channel, and a glyph that reads column 0 through channel 1 shows nothing.
TEST_P(GlText, EachChannelPlaneHoldsItsOwnGlyph) {
  std::vector<Rgba> texels;
  for (int y = 0; y < 4; ++y) {
    texels.push_back({0, 0, 255, 0});
    texels.push_back({0, 255, 0, 0});
    texels.push_back({255, 0, 0, 0});
    texels.push_back({0, 0, 0, 255});
  }
  const auto font = Font(
      4, 4, texels, 4, 0,
      {{0, 0, 1, 4, 0, 0}, {1, 0, 1, 4, 0, 1}, {2, 0, 1, 4, 0, 2}, {3, 0, 1, 4, 0, 3}, {0, 0, 1, 4, 0, 1}});
  const auto text = Text(font, "abcde");
  slot_->Execute();
  const Picture pixels = ReadBackBuffer();
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(Near(pixels.At(4 + 8 * k, 16), {255, 255, 255, 255}, 2)) << k;
  EXPECT_TRUE(Near(Colour(pixels.At(36, 16)), {0, 0, 0, 255}, 0));
}

// PS 7 with threshold 0 and scale 2: full coverage white, 0.75 mid grey, and below 0.5 a black band
// whose alpha is twice the coverage (over a grey background).
TEST_P(GlText, OutlineBandBelowHalfCoverage) {
  const auto font =
      Font(4, 1, {{0, 0, 255, 0}, {0, 0, 191, 0}, {0, 0, 64, 0}, {0, 0, 0, 0}}, 1, 0, {{0, 0, 4, 1, 0, 0}});
  Gfx::Clear(0xFF808080u);
  const auto text = Text(font, "a");
  text->outline = true;
  text->outlineThreshold = 0;
  text->outlineScale = 2;
  slot_->Execute();
  const Picture pixels = ReadBackBuffer();
  EXPECT_TRUE(Near(pixels.At(4, 4), {255, 255, 255, 255}, 2));
  EXPECT_TRUE(Near(pixels.At(12, 4), {127, 127, 127, 255}, 3));
  EXPECT_TRUE(Near(Colour(pixels.At(20, 4)), {64, 64, 64, 255}, 3));     // alpha 0.5 black over 128
  EXPECT_TRUE(Near(Colour(pixels.At(28, 4)), {128, 128, 128, 255}, 2));  // no coverage: nothing
}

// VS 3: colour at the glyph's top (factor 0), colour2 at its bottom (factor 1).
TEST_P(GlText, GradationRunsFromColourToColour2) {
  const std::vector<Rgba> texels(4, Rgba{0, 0, 255, 0});
  const auto font = Font(1, 4, texels, 4, 0, {{0, 0, 1, 4, 0, 0}});
  auto text = std::make_unique<Torvan::String>();
  text->Initialize(font);
  text->SetGradation(true);
  text->sx = text->sy = 8;
  text->filter = 0;
  text->Set("a");
  text->red = 1, text->green = 0, text->blue = 0;
  text->red2 = 0, text->green2 = 0, text->blue2 = 1;
  text->ConnectRenderSlot({slot_}, 0);
  slot_->Execute();
  const Picture pixels = ReadBackBuffer();
  EXPECT_TRUE(Near(pixels.At(4, 0), {255, 0, 0, 255}, 6));
  EXPECT_TRUE(Near(pixels.At(4, 31), {0, 0, 255, 255}, 6));
  EXPECT_TRUE(Near(pixels.At(4, 16), {127, 0, 128, 255}, 6));
}

// Three zero-filled cells of a strip whose digit d is one texel of its own colour.
TEST_P(GlText, NumberDrawsItsDigitCells) {
  std::vector<Rgba> strip;
  for (int d = 0; d < 10; ++d) strip.push_back({d * 25, 255 - d * 25, 100, 255});
  Torvan::Number number;
  number.number.SetTexture(MakeTexture(10, 1, strip), 0.0f, 0.0f, 1.0f, 1.0f, 3, 0.0f, 1);
  number.number.SetValue(42);
  number.sx = number.sy = 8;
  number.x = 40;
  number.filter = 0;
  number.ConnectRenderSlot({slot_}, 0);
  slot_->Execute();
  const Picture pixels = ReadBackBuffer();
  EXPECT_TRUE(Near(pixels.At(20, 4), strip[0], 2));
  EXPECT_TRUE(Near(pixels.At(28, 4), strip[4], 2));
  EXPECT_TRUE(Near(pixels.At(36, 4), strip[2], 2));
  EXPECT_TRUE(Near(pixels.At(44, 4), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(pixels.At(12, 4), {0, 0, 0, 255}, 0));
}

INSTANTIATE_TEST_SUITE_P(Gl, GlText, ::testing::Bool(), ClipControlName);

}  // namespace
}  // namespace render_test
