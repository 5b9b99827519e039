// FontTexture loading over the recording backend: the table after the bitmap, and what a load keeps.

#include "support/render/recording_module.h"
#include "support/temp_folder.h"

#include "font_files.h"
#include "host/script/script_vm.h"
#include "render/script/font_texture.h"
#include "render/script/graphics.h"
#include "support/render/graphics_fixture.h"

#include <gtest/gtest.h>

namespace {

namespace assets = vemra::assets;

// An 8 x 8 font picture with the given glyphs appended.
assets::Bytes FontFile(std::uint8_t size, const std::vector<assets::FontGlyphEntry>& glyphs,
                       std::uint32_t side = 8) {
  return assets::AppendFontTable(assets::WriteBmp32Bitfields(assets::Rgba(side, side)), size, 1, glyphs);
}

const std::vector<assets::FontGlyphEntry> kThreeGlyphs = {
    {'A', 0, 0, 3, 4, 1, 0}, {'B', 3, 0, 2, 4, 2, 3}, {0x889F, 0, 4, 8, 4, 0, 2}};

class FontTextureTest : public render_test::RecordingModuleTest {
 protected:
  vemra::testing::TempWorkingFolder folder_;
};

TEST_F(FontTextureTest, LoadsTheGlyphTableAfterTheBitmap) {
  folder_.Write("three.bmp", FontFile(12, kThreeGlyphs));
  Torvan::FontTexture font;
  ASSERT_TRUE(font.Load("three.bmp"));
  EXPECT_FLOAT_EQ(font.Size(), 12);
  EXPECT_FLOAT_EQ(font.Margin(), 1);
  EXPECT_FLOAT_EQ(font.InverseWidth(), 0.125f);
  EXPECT_FLOAT_EQ(font.InverseHeight(), 0.125f);
  ASSERT_NE(font.Texture(), nullptr);
  EXPECT_EQ(font.GlyphCount(), 3u);
  const Torvan::FontGlyph& b = font.Glyph('B');
  EXPECT_EQ(b.x, 3);
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.top, 2);
  EXPECT_EQ(b.channel, 3);
  EXPECT_EQ(font.Glyph(0x889F).y, 4);
  EXPECT_EQ(font.Glyph(0x889F).channel, 2);
  // Absent codes map to glyph 0, here the first glyph of the file.
  EXPECT_EQ(&font.Glyph('Z'), &font.Glyph('A'));
}

TEST_F(FontTextureTest, RefusedFilesChangeNothing) {
  folder_.Write("three.bmp", FontFile(12, kThreeGlyphs));
  assets::Bytes short_ = FontFile(20, {{'Q', 0, 0, 8, 8, 0, 0}});
  short_.pop_back();  // the table ends one byte before it should
  folder_.Write("short.bmp", short_);
  assets::Bytes long_ = FontFile(20, {{'Q', 0, 0, 8, 8, 0, 0}});
  long_.push_back(0);
  folder_.Write("long.bmp", long_);
  assets::Bytes outside = FontFile(20, {});
  outside[2] = 0xFF, outside[3] = 0xFF;  // the table's offset beyond the file
  folder_.Write("outside.bmp", outside);
  folder_.Write("picture.png", assets::WritePng(assets::Rgba(16, 16)));

  Torvan::FontTexture font;
  ASSERT_TRUE(font.Load("three.bmp"));
  const auto texture = font.Texture();
  for (const char* name : {"short.bmp", "long.bmp", "outside.bmp", "picture.png", "missing.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(font.Load(name));
    EXPECT_FLOAT_EQ(font.Size(), 12);
    EXPECT_EQ(font.Texture(), texture);
    EXPECT_EQ(font.GlyphCount(), 3u);
    EXPECT_EQ(font.Glyph('B').width, 2);
  }
}

// A second font replaces the whole table: codes only the first defined map to glyph 0 again, so no
// kept entry can point past the smaller glyph vector.
TEST_F(FontTextureTest, SecondSmallerFontReplacesTheIndex) {
  folder_.Write("three.bmp", FontFile(12, kThreeGlyphs));
  folder_.Write("one.bmp", FontFile(10, {{'B', 1, 1, 5, 5, 0, 1}}, 16));
  Torvan::FontTexture font;
  ASSERT_TRUE(font.Load("three.bmp"));
  ASSERT_TRUE(font.Load("one.bmp"));
  EXPECT_EQ(font.GlyphCount(), 1u);
  EXPECT_FLOAT_EQ(font.Size(), 10);
  EXPECT_FLOAT_EQ(font.InverseWidth(), 1 / 16.0f);
  EXPECT_EQ(font.Glyph('B').width, 5);
  EXPECT_EQ(&font.Glyph(0x889F), &font.Glyph('B'));  // glyph 0 of the new table
}

// The writer renders each character once under its CP932 code; the engine reads the result back.
TEST_F(FontTextureTest, WriterRendersCp932GlyphsTheLoaderReads) {
  EXPECT_EQ(assets::ToCp932("A\u3042\u5b57"), "A\x82\xa0\x8e\x9a");
  assets::FontTextureFile file;
  std::string error;
  const assets::FontOptions options{.fontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                    .size = 20,
                                    .margin = 2,
                                    .characters = "A\u3042\u5b57A"};
  ASSERT_TRUE(assets::WriteFontTexture(options, file, error)) << error;
  EXPECT_EQ(file.glyphCount, 3u);
  folder_.Write("font.bmp", file.file);
  Torvan::FontTexture font;
  ASSERT_TRUE(font.Load("font.bmp"));
  EXPECT_FLOAT_EQ(font.Size(), 20);
  EXPECT_FLOAT_EQ(font.Margin(), 2);
  const Torvan::FontGlyph& a = font.Glyph(0x82A0);
  EXPECT_EQ(a.width, 20 + 4);  // a full-width advance and the margins
  EXPECT_GT(a.height, 8);
  EXPECT_LE(a.top + a.height, 20 + 4);
  EXPECT_NE(&font.Glyph('A'), &font.Glyph(0x8E9A));
  EXPECT_LT(font.Glyph('A').width, a.width);

  assets::FontOptions bad = options;
  bad.characters = "\U0001F600";
  EXPECT_FALSE(assets::WriteFontTexture(bad, file, error));
  bad = options;
  bad.fontPath = "/nonexistent.ttf";
  EXPECT_FALSE(assets::WriteFontTexture(bad, file, error));
}

// Script view: the properties are the size and the texel size in texture coordinates.
class FontTextureScript : public graphics_test::GraphicsModuleTest {
 protected:
  vemra::testing::TempWorkingFolder folder_;
};

TEST_F(FontTextureScript, PropertiesThroughTheScriptClass) {
  folder_.Write("wide.bmp", FontFile(12, kThreeGlyphs, 512));
  ASSERT_EQ(RunMain("f <- torvan.FontTexture()\n"
                    "ok <- f.Load(\"wide.bmp\")\n"
                    "if (!ok || f.size != 12.0 || f.width != 0.001953125) throw \"properties\"\n"
                    "if (f.Load(\"nothing.bmp\")) throw \"missing file loaded\"\n"
                    "f.Load()"),
            "error: wrong number of parameters");
}

}  // namespace
