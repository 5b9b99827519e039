// The FileReader script class: plain files and package entries, typed reads, tokens, and its limits.
#include <gtest/gtest.h>

#include "core_api_fixture.h"

namespace vemra::testing {
namespace {

using ScriptFileReaderTest = CoreApiTest;

TEST_F(ScriptFileReaderTest, ReadsTheRecordsOfAPackageEntry) {
  Expect(
      {
          {"typeof r", String("FileReader")},
          {"r.OpenFromPackage(\"data\\\\record.bin\")", Bool(true)},
          {"r.ReadInt()", Integer(0x12345678)},
          {"r.ReadFloat()", Float("1.5")},
          {"r.ReadBool()", Bool(true)},
          {"r.ReadBool()", Bool(false)},
          // Stored "ab\0cd": the part before the zero, and the reader moves past all five bytes.
          {"r.ReadString()", String("ab")},
          {"r.ReadInt()", Integer(7)},
          {"r.ReadInt()", Integer(0)},
      },
      "if (!(\"r\" in getroottable())) ::r <- torvan.FileReader()");
}

TEST_F(ScriptFileReaderTest, ReadsStopAtTheEndOfAPackageEntry) {
  Expect(
      {
          // Two bytes left: the low half of the word, then nothing.
          {"r.OpenFromPackage(\"data\\\\short.bin\") && r.ReadInt()", Integer(0x1234)},
          {"r.ReadInt()", Integer(0)},
          {"r.ReadFloat()", Float("0")},
          {"r.ReadBool()", Bool(false)},
          // Tokens and strings do not run on into the entries stored after this one.
          {"r.OpenFromPackage(\"data\\\\tail.txt\") && r.fgets(\"\\n\")", String("ab")},
          {"r.fgets(\"\\n\")", String("")},
          {"r.ReadString()", String("")},
          // A stored length beyond the entry's end gives an empty string.
          {"r.OpenFromPackage(\"data\\\\long_string.bin\") && r.ReadString()", String("")},
      },
      "if (!(\"r\" in getroottable())) ::r <- torvan.FileReader()");
}

TEST_F(ScriptFileReaderTest, OpenReadsOnlyFromTheDisk) {
  WriteFile("data/record.bin", std::string("\x2A\0\0\0", 4));
  WriteFile("loose/text.txt", "12,34\n");
  Expect(
      {
          {"r.Open(\"data\\\\record.bin\") && r.ReadInt()", Integer(42)},  // the disk file, not the entry
          {"r.Open(\"data\\\\short.bin\")", Bool(false)},                  // only in the package
          {"r.ReadInt()", Integer(0)},                                // the failed open closed the reader
          {"r.OpenFromPackage(\"loose\\\\text.txt\")", Bool(false)},  // folder not registered
          {"r.Open(\"LOOSE/Text.TXT\")", Bool(true)},                 // names ignore case on disk
          {"r.fgets(\",\\n\") + \"|\" + r.fgets(\",\\n\") + \"|\" + r.fgets(\",\\n\")", String("12|34|")},
          {"r.Open(\"loose/missing.txt\")", Bool(false)},
      },
      "if (!(\"r\" in getroottable())) ::r <- torvan.FileReader()");
}

TEST_F(ScriptFileReaderTest, AReaderWithoutFileDeliversNothing) {
  Expect(
      {
          {"r.ReadInt()", Integer(0)},
          {"r.ReadFloat()", Float("0")},
          {"r.ReadBool()", Bool(false)},
          {"r.ReadString()", String("")},
          {"r.fgets(\"\\n\")", String("")},
      },
      "local r = torvan.FileReader()");
}

TEST_F(ScriptFileReaderTest, TokensFollowTheShiftJisRules) {
  const struct {
    std::string text;
    const char* delimiters;  // as a script string literal
    std::string tokens;      // each token followed by `|`, up to the first empty one
  } cases[] = {
      {"a\nb\n", "\\n", "a|b|"},
      {"a\n\nb", "\\n", "a|\nb|"},  // a delimiter before any single-byte character stays
      {"12,34\n", ",\\n", "12|34|"},
      {"a\x81,,x", ",", "a\x81,|x|"},          // the second byte of a double-byte character never ends it
      {"\x81\x40,x,y", ",", "\x81\x40,x|y|"},  // a double-byte character does not count as the first byte
      {"a\xA0"
       "b",
       "\\xA0",
       "a\xA0"
       "b|"},                      // delimiters above 0x7F never match
      {"a\xFE", "\\n", "a\xFE|"},  // a lead byte at the end
      {"", "\\n", ""},
  };
  for (const auto& c : cases) {
    WriteFile("tokens.txt", c.text);
    const std::string prelude = std::string(
                                    "local r = torvan.FileReader(); r.Open(\"tokens.txt\"); local out = \"\";"
                                    "for (local i = 0; i < 10; ++i) { local t = r.fgets(\"") +
                                c.delimiters + "\"); if (t == \"\") break; out += t + \"|\" }";
    EXPECT_EQ(Eval("out", prelude), String(c.tokens)) << c.text;
  }
}

TEST_F(ScriptFileReaderTest, ErrorsOfTheBinding) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"torvan.FileReader().Open()", "wrong number of parameters"},
      {"torvan.FileReader().ReadInt(1)", "wrong number of parameters"},
      {"torvan.FileReader().fgets()", "wrong number of parameters"},
      {"torvan.FileReader.ReadInt.call({})", "this function isn't static"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.source), c.error) << c.source;
}

TEST_F(ScriptFileReaderTest, OpenRefusesPathsOutsideTheGameFolder) {
  for (const char* path : {"../x.bin", "data\\\\..\\\\..\\\\x.bin", "/etc/passwd", "C:\\\\x.bin"}) {
    const std::string error = ErrorOf(std::string("torvan.FileReader().Open(\"") + path + "\")");
    EXPECT_NE(error.find("FileReader.Open: the path"), std::string::npos) << path << ": " << error;
    EXPECT_NE(error.find("leaves the game folder"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace vemra::testing
