// String layout on the CPU over a synthetic font (text_fixture.h): pens, extents and glyph quads.

#include "text_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using text_test::MakeFont;
using Torvan::GlyphVertex;
using Torvan::LayoutText;
using Torvan::TextLayout;
using Torvan::TextStyle;

struct Quad {
  std::uint32_t glyph;
  float left, top, right, bottom;  // vertex 0 (x, y) and vertex 3 (x, y)
};

struct Case {
  const char* name;
  std::string text;
  TextStyle style;
  std::uint32_t glyphs;
  float penX, penY, width, height;
  std::vector<Quad> quads;
};

TEST(TextLayout, TextAgainstPenExtentAndQuads) {
  const std::string fiveThousand(5000, 'a');
  const Case cases[] = {
      // Line 2 starts one font size plus the line spacing lower; height = 2 x margin + 16 + 20.
      {"line break", "ab\\ncd", {0, 4}, 4, 20, 20, 20, 40, {{2, 0, 23, 10, 35}}},
      // Base 50 wide; ruby at half size 8 above the base line, spread with gap ceil((50 - 32) / 4) = 5
      // from 2.5; after "]" the text goes on at the base's end.
      {"ruby group",
       "\\R[abcde|ABCD]x",
       {},
       10,
       60,
       0,
       60,
       20,
       {{5, 2.5f, -6.5f, 7.5f, -0.5f}, {8, 32.5f, -6.5f, 37.5f, -0.5f}, {9, 50, 3, 60, 15}}},
      {"unknown escape dropped", "a\\qb", {}, 2, 20, 0, 20, 20, {{1, 10, 3, 20, 15}}},
      {"] outside a group is a glyph", "a]b", {}, 3, 24, 0, 24, 20, {{1, 10, 3, 14, 15}, {2, 14, 3, 24, 15}}},
      {"empty text", "", {}, 0, 0, 0, 0, 0, {}},
      {"double-byte character", "a\x88\x9F", {}, 2, 26, 0, 26, 20, {{1, 10, 3, 26, 15}}},
      // A lead byte in last place: a single-byte glyph (not in the font: glyph 0, nothing wide).
      {"truncated lead byte", "a\x88", {}, 2, 10, 0, 10, 20, {{1, 10, 0, 10, 0}}},
      {"trailing backslash", "ab\\", {}, 2, 20, 0, 20, 20, {}},
      {"escape letter in last place", "ab\\R", {}, 2, 20, 0, 20, 20, {}},
      // No ruby characters: nothing drawn for them, no division by their count.
      {"empty ruby", "\\R[ab|]c", {}, 3, 30, 0, 30, 20, {{2, 20, 3, 30, 15}}},
      // "\T[ab]": the pen goes down 16 x 0.25 x (3 + 1) + 1 and the glyphs run upwards, turned; after "]"
      // the text continues one font size to the right.
      {"vertical run",
       "\\T[ab]c",
       {},
       3,
       26,
       0,
       26,
       20,
       {{0, 3, 17, 15, 7}, {1, 3, 7, 15, -3}, {2, 16, 3, 26, 15}}},
      {"character spacing", "abc", {3, 0}, 3, 39, 0, 36, 20, {{2, 26, 3, 36, 15}}},
      // Vertical text: the extent along the text is height, across it width.
      {"vertical text", "ab\\ncd", {0, 4, true}, 4, 20, 20, 40, 20, {}},
      {"more than 4096 glyphs", fiveThousand, {}, 5000, 50000, 0, 50000, 20, {{4999, 49990, 3, 50000, 15}}},
  };
  const auto font = MakeFont();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayout layout;
    LayoutText(*font, c.text, c.style, layout);
    EXPECT_EQ(layout.glyphCount, c.glyphs);
    EXPECT_FLOAT_EQ(layout.penX, c.penX);
    EXPECT_FLOAT_EQ(layout.penY, c.penY);
    EXPECT_FLOAT_EQ(layout.width, c.width);
    EXPECT_FLOAT_EQ(layout.height, c.height);
    for (const Quad& q : c.quads) {
      SCOPED_TRACE(q.glyph);
      ASSERT_LT(q.glyph, layout.glyphCount);
      const GlyphVertex* v = &layout.vertices[std::size_t(q.glyph) * 4];
      EXPECT_FLOAT_EQ(v[0].x, q.left);
      EXPECT_FLOAT_EQ(v[0].y, q.top);
      EXPECT_FLOAT_EQ(v[3].x, q.right);
      EXPECT_FLOAT_EQ(v[3].y, q.bottom);
    }
    for (std::uint32_t i = 0; i < layout.glyphCount * 4; ++i)
      ASSERT_FALSE(std::isnan(layout.vertices[i].x)) << i;
  }
}

// Add continues from the stored pen but starts the cross extent at one line again.
TEST(TextLayout, AddAfterALineBreakResetsHeightToOneLine) {
  const auto font = MakeFont();
  TextLayout layout;
  const TextStyle style{0, 4};
  LayoutText(*font, "ab\\ncd", style, layout);
  ASSERT_FLOAT_EQ(layout.height, 40);
  LayoutText(*font, "e", style, layout);
  EXPECT_EQ(layout.glyphCount, 5u);
  EXPECT_FLOAT_EQ(layout.height, 20);
  EXPECT_FLOAT_EQ(layout.width, 30);
  EXPECT_FLOAT_EQ(layout.vertices[16].x, 20);
  EXPECT_FLOAT_EQ(layout.vertices[16].y, 23);
}

TEST(TextLayout, GlyphVerticesCarryTextureChannelAndGradation) {
  const auto font = MakeFont();
  const Torvan::FontGlyph& a = font->Glyph('a');
  TextLayout plain, graded;
  LayoutText(*font, "a", {}, plain);
  LayoutText(*font, "a", {0, 0, false, true}, graded);
  const GlyphVertex* v = plain.vertices.data();
  EXPECT_EQ(v[0].mask, Torvan::ChannelMask('a' % 4));
  EXPECT_EQ(Torvan::ChannelMask(1), 0x0000FF00u);
  EXPECT_FLOAT_EQ(v[0].u, a.x / 256.0f);
  EXPECT_FLOAT_EQ(v[0].v, a.y / 128.0f);
  EXPECT_FLOAT_EQ(v[3].u, (a.x + 10) / 256.0f);
  EXPECT_FLOAT_EQ(v[3].v, (a.y + 12) / 128.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].gradation, 0) << i;
  // (top - margin) / size above, (top + height - margin) / size below.
  const GlyphVertex* g = graded.vertices.data();
  EXPECT_FLOAT_EQ(g[0].gradation, 1 / 16.0f);
  EXPECT_FLOAT_EQ(g[1].gradation, 1 / 16.0f);
  EXPECT_FLOAT_EQ(g[2].gradation, 13 / 16.0f);
  EXPECT_FLOAT_EQ(g[3].gradation, 13 / 16.0f);
}

// An index entry that names a glyph the table does not have lays out as glyph 0.
TEST(TextLayout, GlyphNumberBeyondTheTableIsGlyphZero) {
  Torvan::FontTable table;
  table.size = 16;
  table.glyphs.push_back({8, 8, 10, 12, 3, 0});
  table.index['a'] = 1;
  table.index['b'] = 7;
  Torvan::FontTexture font;
  font.Assign(std::move(table), nullptr, 64, 64);
  TextLayout layout;
  LayoutText(font, "ab", {}, layout);
  ASSERT_EQ(layout.glyphCount, 2u);
  EXPECT_FLOAT_EQ(layout.penX, 10);
  EXPECT_FLOAT_EQ(layout.vertices[4].x, layout.vertices[7].x);  // zero wide
}

}  // namespace
