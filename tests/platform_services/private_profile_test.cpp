#include "platform/files/private_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vemra::platform {
namespace {

using vemra::testing::TempFolder;

// Shift-JIS bytes used below. 0x835D ("zo") ends in ']' and 0x8341 ("a") ends in 'A', so byte-wise
// scanning or case folding would corrupt them; 0x955C ("hyou") ends in a backslash.
constexpr std::string_view kSectionWithBracketTrail = "\x83\x5D\x83\x93";
constexpr std::string_view kKeyWithLetterTrail = "\x83\x41";
constexpr std::string_view kKeyWithOtherLetterTrail = "\x83\x61";
constexpr std::string_view kValueWithBackslashTrail = "\x95\x5C\x8E\xA6";

const std::string kFixture = std::string(
                                 "; settings\r\n"
                                 "Orphan = before any section\r\n"
                                 "[General]\r\n"
                                 "Name = Alice\r\n"
                                 "  Spaced\t=\t  padded value  \t\r\n"
                                 "Quoted = \"  keep inner  \"\r\n"
                                 "Single = 'x'\r\n"
                                 "Mismatched = \"abc'\r\n"
                                 "LoneQuote = \"\r\n"
                                 "Inner = \"a\"b\"\r\n"
                                 "EmptyQuotes = \"\"\r\n"
                                 "Empty =\r\n"
                                 "Trailing = value ; not a comment\r\n"
                                 "Equals = a=b\r\n"
                                 "Dup = first\r\n"
                                 "Dup = second\r\n"
                                 "no equals sign here\r\n"
                                 "   ; indented comment = no\r\n"
                                 "[ Spaced Section ] trailing text\n"
                                 "k = v\n"
                                 "[general]\n"
                                 "Merged = from repeated header\n"
                                 "Name = Bob\n"
                                 "[") +
                             std::string(kSectionWithBracketTrail) + "]\n" +
                             std::string(kKeyWithLetterTrail) + "=" + std::string(kValueWithBackslashTrail) +
                             "\n";

std::string ReadString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::optional<std::string_view> fallback = "DEFAULT") {
  std::array<char, 256> buffer{};
  const std::size_t length = GetPrivateProfileString(section, key, fallback, buffer, file);
  EXPECT_EQ(buffer[length], '\0');
  return std::string(buffer.data(), length);
}

TEST(PrivateProfileString, LooksUpValuesWithWindowsRules) {
  TempFolder folder;
  const auto file = folder.WriteText("game.ini", kFixture);
  struct Case {
    std::string section, key, expected;
  };
  const std::vector<Case> cases = {
      {"General", "Name", "Alice"},
      {"GENERAL", "name", "Alice"},
      {"general", "NAME", "Alice"},
      {"General", "Spaced", "padded value"},
      {"General", "Quoted", "  keep inner  "},
      {"General", "Single", "x"},
      {"General", "Mismatched", "\"abc'"},
      {"General", "LoneQuote", "\""},
      {"General", "Inner", "a\"b"},
      {"General", "EmptyQuotes", ""},
      {"General", "Empty", ""},
      {"General", "Trailing", "value ; not a comment"},
      {"General", "Equals", "a=b"},
      {"General", "Dup", "first"},
      {"General", "Merged", "from repeated header"},
      {"Spaced Section", "K", "v"},
      {std::string(kSectionWithBracketTrail), std::string(kKeyWithLetterTrail),
       std::string(kValueWithBackslashTrail)},
      // Missing pieces give the default.
      {"General", "Missing", "DEFAULT"},
      {"General", "no equals sign here", "DEFAULT"},
      {"General", "; indented comment", "DEFAULT"},
      {"Absent", "Name", "DEFAULT"},
      {"", "Orphan", "DEFAULT"},
      {"General", "", "DEFAULT"},
      // A trail byte is not an ASCII letter: 0x8341 and 0x8361 are different characters.
      {std::string(kSectionWithBracketTrail), std::string(kKeyWithOtherLetterTrail), "DEFAULT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadString(file, c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;
  }
}

TEST(PrivateProfileString, DefaultAppliesWhenFileIsMissingOrAFolder) {
  TempFolder folder;
  EXPECT_EQ(ReadString(folder.Path() / "missing.ini", "General", "Name"), "DEFAULT");
  EXPECT_EQ(ReadString(folder.Path(), "General", "Name"), "DEFAULT");
  // No default means an empty one; trailing blanks of a default are dropped, leading ones kept.
  EXPECT_EQ(ReadString(folder.Path() / "missing.ini", "General", "Name", std::nullopt), "");
  EXPECT_EQ(ReadString(folder.Path() / "missing.ini", "General", "Name", "  pad \t "), "  pad");
}

TEST(PrivateProfileString, TruncatesToBufferSize) {
  TempFolder folder;
  const auto file = folder.WriteText(
      "t.ini", std::string("[s]\nplain=abcdef\nkanji=a") + std::string(kValueWithBackslashTrail) + "\n");
  struct Case {
    std::string key;
    std::size_t size;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain", 1, ""},
      {"plain", 3, "ab"},
      {"plain", 6, "abcde"},
      {"plain", 7, "abcdef"},
      {"plain", 8, "abcdef"},
      // Room for "a" plus one byte: the double-byte character is dropped whole, not split.
      {"kanji", 3, "a"},
      {"kanji", 4, "a\x95\x5C"},
      {"kanji", 5, "a\x95\x5C"},
      {"missing", 4, "DEF"},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.size + 1, 'X');  // one guard byte past the declared size
    const std::size_t length =
        GetPrivateProfileString("s", c.key, "DEFAULT", std::span(buffer.data(), c.size), file);
    EXPECT_EQ(std::string(buffer.data(), length), c.expected) << c.key << " size " << c.size;
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer";
  }
  std::array<char, 1> untouched{'X'};
  EXPECT_EQ(GetPrivateProfileString("s", "plain", "", std::span(untouched.data(), 0), file), 0u);
  EXPECT_EQ(untouched[0], 'X');
}

TEST(PrivateProfileString, EnumeratesSectionAndKeyNames) {
  TempFolder folder;
  const auto file = folder.WriteText("e.ini", "[One]\na=1\nBee=2\n[two]\nc=3\n[ONE]\nA=dup\nd=4\n");
  struct Case {
    std::optional<std::string> section;
    std::size_t size;
    std::string expected;  // the whole buffer contents up to size, NULs included
    std::size_t returned;
  };
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {std::nullopt, 64, "One\0two\0\0"s, 8},
      {std::nullopt, 9, "One\0two\0\0"s, 8},
      {std::nullopt, 8, "One\0tw\0\0"s, 6},
      {std::nullopt, 5, "One\0\0"s, 3},
      {std::nullopt, 2, "\0\0"s, 0},
      {std::nullopt, 1, "\0"s, 0},
      {"one", 64, "a\0Bee\0d\0\0"s, 8},
      {"TWO", 64, "c\0\0"s, 2},
      {"one", 6, "a\0Be\0\0"s, 4},
      {"absent", 64, "\0\0"s, 0},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.size, 'X');
    const std::optional<std::string_view> section =
        c.section ? std::optional<std::string_view>(*c.section) : std::nullopt;
    const std::size_t returned = GetPrivateProfileString(section, std::nullopt, "DEFAULT", buffer, file);
    EXPECT_EQ(returned, c.returned) << c.section.value_or("(sections)") << " size " << c.size;
    EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected)
        << c.section.value_or("(sections)") << " size " << c.size;
  }
  std::array<char, 8> buffer{};
  buffer.fill('X');
  EXPECT_EQ(GetPrivateProfileString(std::nullopt, std::nullopt, "", buffer, folder.Path() / "none.ini"), 0u);
  EXPECT_EQ(std::string(buffer.data(), 2), std::string("\0\0", 2));
}

TEST(PrivateProfileString, EnumerationCutKeepsDoubleByteCharactersWhole) {
  TempFolder folder;
  const auto file =
      folder.WriteText("k.ini", std::string("[s]\na") + std::string(kKeyWithLetterTrail) + "=1\n");
  std::array<char, 4> buffer{};
  buffer.fill('X');
  // The list is "a\x83\x41\0\0"; size - 2 leaves room for "a" and half of the character.
  EXPECT_EQ(GetPrivateProfileString("s", std::nullopt, "", buffer, file), 2u);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string("a\0\0\0", 4));
}

TEST(PrivateProfileInt, ParsesADecimalPrefix) {
  TempFolder folder;
  const auto file = folder.WriteText("i.ini",
                                     "[Numbers]\n"
                                     "plain=42\nnegative=-17\nplus=+8\nsuffix=12abc\nhex=0x1F\nword=abc\n"
                                     "empty=\nquoted=\"77\"\nquotedBlank=\" 5\"\nsignOnly=-\n"
                                     "max=2147483647\nwrapsToMin=2147483648\nallBits=4294967295\n"
                                     "kanji=\x95\x5C\n");
  struct Case {
    std::string section, key;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"Numbers", "plain", 42},
      {"numbers", "PLAIN", 42},
      {"Numbers", "negative", -17},
      {"Numbers", "plus", 8},
      {"Numbers", "suffix", 12},
      {"Numbers", "hex", 0},
      {"Numbers", "word", 0},
      {"Numbers", "quoted", 77},
      {"Numbers", "quotedBlank", 5},
      {"Numbers", "signOnly", 0},
      {"Numbers", "max", INT_MAX},
      {"Numbers", "wrapsToMin", INT_MIN},
      {"Numbers", "allBits", -1},
      {"Numbers", "kanji", 0},
      // Missing or empty gives the default.
      {"Numbers", "empty", -99},
      {"Numbers", "absent", -99},
      {"Absent", "plain", -99},
      {"Numbers", "", -99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, -99, file), c.expected) << c.key;
  }
  EXPECT_EQ(GetPrivateProfileInt("Numbers", "plain", 5, folder.Path() / "missing.ini"), 5);
}

}  // namespace
}  // namespace vemra::platform
