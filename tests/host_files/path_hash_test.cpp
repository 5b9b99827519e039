#include "host/files/path_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/host/file_fixtures.h"

namespace {

std::uint32_t Hash(const std::string& text, std::uint32_t seed = Brel::kFnvOffsetBasis) {
  return Brel::HashPath(text.data(), static_cast<std::uint32_t>(text.size()), seed);
}

std::uint32_t Directory(const std::string& text) {
  return Brel::HashDirectory(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::string Normalised(const std::string& text) {
  std::string out(text.size() + 1, '#');
  out.resize(Brel::NormalizePath(out.data(), text.data(), static_cast<std::uint32_t>(text.size())));
  return out;
}

TEST(PathHash, KnownValues) {
  struct Case {
    const char* what;
    std::uint32_t actual;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"HashPath a", Hash("a"), 0xE40C292Cu},
      {"Fnv1a32 a", Brel::Fnv1a32("a", 1), 0xE40C292Cu},
      {"HashPath A1 (sign-extended)", Hash("\xA1"), 0x23F3E36Cu},
      {"Fnv1a32 A1 (unsigned)", Brel::Fnv1a32("\xA1", 1), 0xA40BC46Cu},
      {"HashDirectory data", Directory("data"), 0xB5DB4DFBu},
      {"HashDirectory data/", Directory("data/"), 0xB5DB4DFBu},
      {"HashDirectory DATA\\", Directory("DATA\\"), 0xB5DB4DFBu},
      {"HashDirectory empty", Directory(""), 0u},
      {"HashPath empty", Hash(""), 0u},
      {"HashPath 260 characters", Hash(std::string(260, 'x')), 0u},
      {"?gggggggh", Hash("?gggggggh"), 1u},
      {"?vvvvvvvv", Hash("?vvvvvvvv"), 0xFFFFFFFFu},
      {"?gggggggh\\a.png", Hash("?gggggggh\\a.png"), Hash("\\a.png", 1)},
      {"seed replaced twice", Hash("?gggggggh?ggggggghx"), Hash("x", 1)},
      {"HashFileName null", Brel::HashFileName(nullptr), 0u},
      {"HashFileName empty", Brel::HashFileName(""), 0u},
      {"Fnv1a32 of nothing", Brel::Fnv1a32("", 0), Brel::kFnvOffsetBasis},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  EXPECT_NE(Hash(std::string(259, 'x')), 0u);
  // A `?` text that does not spell a seed is an ordinary name.
  EXPECT_EQ(Hash("?ggg"), Brel::Fnv1a32("?ggg", 4));
  EXPECT_EQ(Hash("?gggggggz"), Brel::Fnv1a32("?gggggggz", 9));
}

TEST(PathHash, NormalisationKeepsDoubleByteCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Data/Script//Boot.NUT", "data\\script\\boot.nut"},
      {"a///b", "a\\\\b"},            // three separators give two
      {"\x83\x41Z", "\x83\x41z"},     // trail byte 0x41 is no letter
      {"\x95\x5C/x", "\x95\x5C\\x"},  // trail byte 0x5C is no separator
      {"\x95\x5C\\x", "\x95\x5C\\x"},
      {"\xA1"
       "B",
       "\xA1"
       "b"},                 // half-width katakana is a character of its own
      {"ab\x95", "ab\x95"},  // lead byte cut off at the end
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalised(c.in), c.out) << c.in;
}

TEST(PathHash, SpellingsOfOneNameShareAHash) {
  const std::uint32_t boot = Brel::HashFileName("data\\script\\boot.nut");
  for (const char* spelling :
       {"Data/Script//Boot.NUT", ".\\data\\script\\boot.nut", "./DATA/SCRIPT/BOOT.NUT"}) {
    EXPECT_EQ(Brel::HashFileName(spelling), boot) << spelling;
  }
  EXPECT_EQ(Brel::HashFileName("./x"), Hash("x"));
  EXPECT_EQ(Brel::HashFileName(".\\x"), Hash("x"));
  EXPECT_EQ(Brel::HashFileName("../x"), Hash("../x"));
  EXPECT_EQ(Brel::HashFileName(".x"), Hash(".x"));
  EXPECT_EQ(Brel::HashFileName("././x"), Hash("./x"));  // only one prefix is dropped
  EXPECT_NE(Hash("./x"), Hash("x"));
  // Shift-JIS: the trail byte enters unchanged, so 表 (95 5C) differs from 95 2F and A (83 41) from a.
  EXPECT_NE(Hash("\x95\x5C"), Hash("\x95/"));
  EXPECT_NE(Hash("\x83\x41"), Hash("\x83\x61"));
}

TEST(PathHash, IsDirectoryAnswersOnlyForExistingFolders) {
  vemra::testing::TempFolder folder;
  const std::string file = folder.Write("Sub/file.txt", vemra::testing::TextBytes("x"));
  EXPECT_TRUE(Brel::IsDirectory((folder / "Sub").c_str()));
  EXPECT_TRUE(Brel::IsDirectory((folder / "sub").c_str()));  // loose names ignore case
  EXPECT_FALSE(Brel::IsDirectory(file.c_str()));
  EXPECT_FALSE(Brel::IsDirectory((folder / "missing").c_str()));
  EXPECT_FALSE(Brel::IsDirectory(nullptr));
}

}  // namespace
