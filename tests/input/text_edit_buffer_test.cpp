#include "input/text/text_edit_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Brel::TextEditBuffer;

// "a", HIRAGANA A (two bytes), "b"; and KATAKANA SO, whose trail byte is the ASCII backslash.
const std::string kMixed =
    "a\x82\xa0"
    "b";
const std::string kSo = "\x83\x5c";

TextEditBuffer Make(const std::string& text, long long cursor) {
  TextEditBuffer buffer;
  buffer.SetText(text);
  buffer.SetCursor(cursor);
  return buffer;
}

// '<' left, '>' right, 'd' delete, 'b' backspace.
void Apply(TextEditBuffer& buffer, const std::string& ops) {
  for (char op : ops) {
    switch (op) {
      case '<': buffer.MoveLeft(); break;
      case '>': buffer.MoveRight(); break;
      case 'd': buffer.Delete(); break;
      case 'b': buffer.Backspace(); break;
      default: FAIL() << "unknown op " << op;
    }
  }
}

TEST(TextEditBufferTest, EditOperations) {
  struct Case {
    const char* what;
    std::string text;
    long long cursor;
    std::string ops;
    std::string text2;
    std::size_t cursor2;
  };
  const Case cases[] = {
      {"left steps over a two-byte character", kMixed, 4, "<<", kMixed, 1},
      {"left below 2 goes to 0", kMixed, 1, "<", kMixed, 0},
      {"left at 0 stays", kMixed, 0, "<", kMixed, 0},
      {"right steps over a two-byte character", kMixed, 1, ">", kMixed, 3},
      {"right at the end stays", kMixed, 4, ">", kMixed, 4},
      {"a trail byte that looks like ASCII is not a character", kSo + "x", 3, "<<", kSo + "x", 0},
      {"left from after the two-byte character", kSo + "x", 2, "<", kSo + "x", 0},
      {"backspace removes the whole two-byte character", kMixed, 3, "b", "ab", 1},
      {"backspace at 0 does nothing", kMixed, 0, "b", kMixed, 0},
      {"delete removes the whole two-byte character", kMixed, 1, "d", "ab", 1},
      {"delete at the end does nothing", kMixed, 4, "d", kMixed, 4},
      {"delete a one-byte character", kMixed, 3, "d", "a\x82\xa0", 3},
      {"a final lead byte is one character: left", "a\x82", 2, "<", "a\x82", 1},
      {"a final lead byte is one character: right", "a\x82", 1, ">", "a\x82", 2},
      {"a final lead byte is one character: delete", "a\x82", 1, "d", "a", 1},
      {"a final lead byte is one character: backspace", "a\x82", 2, "b", "a", 1},
      {"a lone lead byte alone", "\x82", 1, "b", "", 0},
  };
  for (const Case& c : cases) {
    TextEditBuffer buffer = Make(c.text, c.cursor);
    Apply(buffer, c.ops);
    EXPECT_EQ(buffer.Text(), c.text2) << c.what;
    EXPECT_EQ(buffer.Cursor(), c.cursor2) << c.what;
  }
}

TEST(TextEditBufferTest, CursorPlacement) {
  const std::string text = "a\x82\xa0";
  const std::pair<long long, std::size_t> cases[] = {
      {2, 1},  // inside the two-byte character: its start
      {3, 3},  // the end stays
      {1, 1}, {0, 0}, {-5, 0}, {99, 3},
  };
  for (const auto& [n, expected] : cases) EXPECT_EQ(Make(text, n).Cursor(), expected) << n;
  // A final lead byte is a character of its own, so the cursor may stand before it.
  EXPECT_EQ(Make("a\x82", 1).Cursor(), 1u);
  EXPECT_EQ(Make("a\x82", 2).Cursor(), 2u);
}

TEST(TextEditBufferTest, ShorterTextMovesTheCursorInside) {
  TextEditBuffer buffer = Make("abcdef", 5);
  buffer.SetText("ab");
  EXPECT_EQ(buffer.Cursor(), 2u);
  buffer = Make("abcdef", 3);
  buffer.SetText("\x82\xa0\x82\xa2");  // byte 3 is a trail: back to its lead
  EXPECT_EQ(buffer.Cursor(), 2u);
}

TEST(TextEditBufferTest, InsertAtTheCursorAndTheAllowedList) {
  TextEditBuffer buffer = Make("ac", 1);
  EXPECT_TRUE(buffer.InsertCharacter("\x82\xa0"));
  EXPECT_TRUE(buffer.InsertCharacter("b"));
  EXPECT_EQ(buffer.Text(),
            "a\x82\xa0"
            "bc");
  EXPECT_EQ(buffer.Cursor(), 4u);

  TextEditBuffer digits = Make("", 0);
  digits.SetAllowed("0123456789");
  for (const char* typed : {"1", "x", "2", "\x82\x4f", "3"}) digits.InsertCharacter(typed);
  EXPECT_EQ(digits.Text(), "123");
  EXPECT_EQ(digits.Cursor(), 3u);

  // Both bytes of a two-byte character must be listed, or neither goes in.
  TextEditBuffer leadOnly = Make("", 0);
  leadOnly.SetAllowed("\x82");
  EXPECT_FALSE(leadOnly.InsertCharacter("\x82\xa0"));
  EXPECT_EQ(leadOnly.Text(), "");
  leadOnly.SetAllowed("\x82\xa0");
  EXPECT_TRUE(leadOnly.InsertCharacter("\x82\xa0"));
  EXPECT_EQ(leadOnly.Text(), "\x82\xa0");
}

}  // namespace
