// Debug text over the recording backend: cursor stepping (Shift-JIS widths), the command records, the
// glyph quads of either font, and the command area's bound and per-frame reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/runtime/core/logger.h"
#include "effects/runtime/debug/debug_drain.h"
#include "effects_runtime/captured_outputs.h"
#include "effects_runtime/debug_drawing_fixture.h"
#include "support/temp_folder.h"

namespace {

using Ov::Color;
using Ov::Vec3;
using Ov::VertexPositionColorUv;

std::size_t Count(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

class DebugPrint : public effects_test::DebugDrawingTest {
 protected:
  void SetUp() override {
    DebugDrawingTest::SetUp();
    small_ = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0);
    small_->texture = render_test::FakeTexture(128, 96);
    large_ = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0);
    large_->texture = render_test::FakeTexture(192, 144);
    printer_->smallFont = small_.get();
    printer_->largeFont = large_.get();
  }
  void DrawQueued() {
    set_.log->Clear();
    Ov::DrainDebugDrawing(graphics_->drawList);
  }
  const Ov::sPrint::Cursor& Cursor(int i = 0) const { return printer_->cursors[i]; }

  std::shared_ptr<Halvex::CFileTexture> small_, large_;
};

TEST_F(DebugPrint, TextMovesTheCursorByColumnsAndLines) {
  printer_->print("AB\nC", nullptr);
  ASSERT_EQ(printer_->commands.size(), 1u);
  const Ov::cPrintCommand& command = *printer_->commands[0];
  EXPECT_EQ(std::string(command.text), "AB\nC");
  EXPECT_EQ(command.x, 0);
  EXPECT_EQ(command.y, 0);
  EXPECT_EQ(command.colour, Color(0xFFFFFFFFu));
  EXPECT_EQ(Cursor().cursorX, 8);
  EXPECT_EQ(Cursor().cursorY, 16);
  // The next print starts there, offset by the cursor's origin.
  printer_->cursors[0].originX = 100;
  printer_->cursors[0].originY = 50;
  const Color red(0xFFFF0000u);
  printer_->print("x", &red);
  EXPECT_EQ(printer_->commands[1]->x, 108);
  EXPECT_EQ(printer_->commands[1]->y, 66);
  EXPECT_EQ(printer_->commands[1]->colour, red);
  // Cursors above 15 are cursor 15.
  printer_->currentCursor = 200;
  printer_->print("yz", nullptr);
  EXPECT_EQ(Cursor(15).cursorX, 16);
}

TEST_F(DebugPrint, ShiftJisBytesStepByTheirWidth) {
  struct Case {
    const char* text;
    int advance;
  };
  const Case cases[] = {
      {"\x82\xA0", 16},         // a double-byte character
      {"\xE0\x40", 16},         // lead 0xE0, lowest trail
      {"\x82\x7F", 8},          // 0x7F is no trail: a byte of width 0, then 0x7F of width 1
      {"\xB1\xDF", 16},         // two half-width characters
      {"\x80\xA0\xF0\xFD", 0},  // bytes of no width
      {"a\x82", 8},             // a lead cut off by the end
  };
  for (const Case& c : cases) {
    printer_->cursors[0] = {};
    printer_->print(c.text, nullptr);
    EXPECT_EQ(Cursor().cursorX, c.advance) << c.text;
  }
}

TEST_F(DebugPrint, FormattedTextIsCutAt255Characters) {
  const std::string longText(300, 'q');
  printer_->printf("%s", longText.c_str());
  ASSERT_EQ(printer_->commands.size(), 1u);
  EXPECT_EQ(std::string(printer_->commands[0]->text), longText.substr(0, 255));
  EXPECT_EQ(Cursor().cursorX, 255 * 8);
  printer_->print(longText.c_str(), nullptr);
  EXPECT_EQ(std::string(printer_->commands[1]->text).size(), 255u);
}

TEST_F(DebugPrint, GlyphQuadsComeFromTheirCellsOfTheSmallFont) {
  graphics_->screenHeight = 720;
  printer_->cursors[0].cursorX = 10;
  printer_->cursors[0].cursorY = 20;
  const Color colour(0x80102030u);
  printer_->print(
      "A B\n\xC1"
      "C",
      &colour);  // a space and a kana move the pen but draw nothing
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_TRUE(draws[0].indexed);
  EXPECT_EQ(draws[0].count, 18u);
  EXPECT_EQ(Bound().indexBuffer.buffer.get(), graphics_->quadIndexBuffer->gpuBuffer());
  EXPECT_EQ(Bound().psResources[0], small_->texture->view);
  const auto v = Vertices<VertexPositionColorUv>(draws[0].vertexOffset, 12);
  struct Glyph {
    Vec3 topLeft;
    int column, row;
  };
  const Glyph glyphs[3] = {{{10, 20, 0}, 1, 2}, {{26, 20, 0}, 2, 2}, {{18, 36, 0}, 3, 2}};
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const VertexPositionColorUv* q = &v[4 * g];
    EXPECT_EQ(q[0].position, glyphs[g].topLeft);
    EXPECT_EQ(q[2].position, glyphs[g].topLeft + Vec3(8, 16, 0));
    EXPECT_EQ(q[1].position, glyphs[g].topLeft + Vec3(8, 0, 0));
    EXPECT_EQ(q[3].position, glyphs[g].topLeft + Vec3(0, 16, 0));
    EXPECT_FLOAT_EQ(q[0].u, glyphs[g].column * 8 / 128.0f);
    EXPECT_FLOAT_EQ(q[0].v, glyphs[g].row * 16 / 96.0f);
    EXPECT_FLOAT_EQ(q[2].u, (glyphs[g].column + 1) * 8 / 128.0f);
    EXPECT_FLOAT_EQ(q[2].v, (glyphs[g].row + 1) * 16 / 96.0f);
    EXPECT_EQ(
        Color::FromBytes(q[0].color.rgba[3], q[0].color.rgba[0], q[0].color.rgba[1], q[0].color.rgba[2]),
        colour);
  }
}

TEST_F(DebugPrint, ScreenTallerThanTheReferencePicksTheLargeFont) {
  graphics_->screenHeight = 1080;
  printer_->print("~", nullptr);
  DrawQueued();
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Bound().psResources[0], large_->texture->view);
  const auto v = Vertices<VertexPositionColorUv>(draws[0].vertexOffset, 4);
  EXPECT_EQ(v[2].position - v[0].position, Vec3(12, 24, 0));
  // 0x7E: column 14, row 5 of 12 x 24 texel cells.
  EXPECT_FLOAT_EQ(v[0].u, 14 * 12 / 192.0f);
  EXPECT_FLOAT_EQ(v[0].v, 5 * 24 / 144.0f);
  EXPECT_FLOAT_EQ(v[2].u, 15 * 12 / 192.0f);
  EXPECT_FLOAT_EQ(v[2].v, 6 * 24 / 144.0f);
}

TEST_F(DebugPrint, MissingFontWarnsAndDrawsNothing) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "effects";
  effects_test::Outputs outputs;
  Ov::sLogger logger(base.c_str());
  printer_->largeFont = nullptr;  // the default screen height wants the large font
  printer_->print("AB", nullptr);
  printer_->print("\x82\xA0", nullptr);  // nothing to draw, yet the font is looked for first
  DrawQueued();
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(Count(outputs.debug(), "cPrintCommand::render: テクスチャ未設定"), 2u);
}

TEST_F(DebugPrint, FullAreaRefusesPrintsWithOneWarningUntilTheDrain) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "effects";
  effects_test::Outputs outputs;
  Ov::sLogger logger(base.c_str());
  ASSERT_EQ(Ov::sPrint::kCommandCapacity, 1008u);
  for (std::size_t i = 0; i < Ov::sPrint::kCommandCapacity; ++i) printer_->print("a", nullptr);
  EXPECT_EQ(Count(outputs.debug(), "sPrint::print"), 0u);
  const std::int16_t cursorX = Cursor().cursorX;
  printer_->print("refused", nullptr);
  printer_->printf("refused %d", 2);
  EXPECT_EQ(printer_->commands.size(), Ov::sPrint::kCommandCapacity);
  EXPECT_EQ(Cursor().cursorX, cursorX);
  EXPECT_EQ(graphics_->drawList.count, 1008);
  EXPECT_EQ(Count(outputs.debug(), "sPrint::print"), 1u);
  // Every command stays inside the area, at its own 16-byte step.
  for (std::size_t i = 1; i < printer_->commands.size(); ++i)
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(printer_->commands[i]) -
                  reinterpret_cast<std::uintptr_t>(printer_->commands[i - 1]),
              Ov::sPrint::kCommandStep);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(printer_->commands[0]) % 16, 0u);

  // After the drain the area takes a full frame again, and refusing warns again.
  DrawQueued();
  for (std::size_t i = 0; i <= Ov::sPrint::kCommandCapacity; ++i) printer_->print("a", nullptr);
  EXPECT_EQ(printer_->commands.size(), Ov::sPrint::kCommandCapacity);
  EXPECT_EQ(Count(outputs.debug(), "sPrint::print"), 2u);
}

TEST_F(DebugPrint, DrainDrawsThenResetsCommandsAndCursors) {
  graphics_->screenHeight = 720;
  printer_->orderOverride = 7;
  printer_->currentCursor = 3;
  printer_->cursors[0] = {5, 6, 7, 8, 9};
  printer_->print("abc", nullptr);
  EXPECT_EQ(graphics_->drawList.entries[0].key, 7u * Ov::cDrawList::kCapacity);
  DrawQueued();
  EXPECT_EQ(Draws().size(), 1u);
  EXPECT_TRUE(printer_->commands.empty());
  EXPECT_EQ(printer_->currentCursor, 0);
  EXPECT_EQ(printer_->orderOverride, 0xFFFF);
  const Ov::sPrint::Cursor& c = Cursor();
  EXPECT_EQ((std::vector<int>{c.originX, c.originY, c.cursorX, c.cursorY, c.lineStartX}),
            (std::vector<int>{0, 0, 16, 16, 16}));
  printer_->print("d\n", nullptr);
  EXPECT_EQ(printer_->commands[0]->x, 16);
  EXPECT_EQ(printer_->commands[0]->y, 16);
  EXPECT_EQ(Cursor().cursorX, 16);
  EXPECT_EQ(Cursor().cursorY, 32);
  EXPECT_EQ(graphics_->drawList.entries[0].key, 0u);
}

}  // namespace
