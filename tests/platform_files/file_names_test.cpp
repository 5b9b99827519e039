#include "platform/files/file_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vemra::platform {
namespace {

// Shift-JIS spellings used below. Both characters end in the trail byte 0x5C, which must not be taken for
// a separator.
const std::string kHyouSjis = "\x95\x5C";  // 表
const std::string kHyouUtf8 = "\xE8\xA1\xA8";
const std::string kSoSjis = "\x83\x5C";  // ソ
const std::string kSoUtf8 = "\xE3\x82\xBD";
const std::string kHalfASjis = "\xB1";  // half-width ｱ
const std::string kHalfAUtf8 = "\xEF\xBD\xB1";

struct SpellingCase {
  std::string engine;
  std::optional<std::string> native;
};

TEST(FileNames, EngineNamesConvertToNativeSpelling) {
  const SpellingCase cases[] = {
      {"data\\script\\boot.nut", "data/script/boot.nut"},
      {"data/Mixed\\Case.PNG", "data/Mixed/Case.PNG"},
      {kHyouSjis + "\\a", kHyouUtf8 + "/a"},
      {kSoSjis + ".png", kSoUtf8 + ".png"},
      {"x\\" + kHyouSjis + kSoSjis + "\\" + kHalfASjis, "x/" + kHyouUtf8 + kSoUtf8 + "/" + kHalfAUtf8},
      {"", ""},
      {"a\x81", std::nullopt},     // lead byte cut off at the end
      {"\x85\x40", std::nullopt},  // unmapped double-byte code
  };
  for (const SpellingCase& c : cases) {
    EXPECT_EQ(EngineNameToNativeSpelling(c.engine), c.native) << c.engine;
  }
}

TEST(FileNames, NativeNamesConvertBackToEngineForm) {
  const SpellingCase cases[] = {
      {"data\\script\\boot.nut", "data/script/boot.nut"},
      {kHyouSjis + "\\" + kSoSjis + ".png", kHyouUtf8 + "/" + kSoUtf8 + ".png"},
      {kHalfASjis, kHalfAUtf8},
  };
  for (const SpellingCase& c : cases) {
    EXPECT_EQ(NativeNameToEngineName(*c.native), c.engine) << *c.native;
    EXPECT_EQ(EngineNameToNativeSpelling(c.engine), c.native) << c.engine;
  }
  EXPECT_EQ(NativeNameToEngineName("\xE2\x82\xAC"), std::nullopt);  // the euro sign has no CP932 code
  EXPECT_EQ(NativeNameToEngineName("a\\b"), std::nullopt);          // would read as two components
  EXPECT_EQ(NativeNameToEngineName("\xFF"), std::nullopt);          // not UTF-8
}

class FileNamesOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& file : std::vector<std::string>{"Data/Img/Face.PNG", "data2/a.txt", "data2/A.txt",
                                                            kHyouUtf8 + "/" + kSoUtf8 + ".txt", "Lower/file"})
      root_.WriteText(file, file);
  }

  std::string Root() const { return root_.Path().string(); }
  vemra::testing::TempFolder root_;
};

TEST_F(FileNamesOnDisk, LooseNamesResolveIgnoringCaseComponentByComponent) {
  struct Case {
    std::string engineTail;  // appended to the temporary root
    std::string nativeTail;
  };
  const Case cases[] = {
      {"\\Data\\Img\\Face.PNG", "/Data/Img/Face.PNG"},  // exact
      {"\\data\\img\\face.png", "/Data/Img/Face.PNG"},  // every component folded
      {"/DATA/IMG/FACE.PNG", "/Data/Img/Face.PNG"},
      {"\\DATA2\\a.txt", "/data2/a.txt"},  // exact leaf wins
      {"\\DATA2\\a.TXT", "/data2/A.txt"},  // two candidates: smallest name
      {"\\" + kHyouSjis + "\\" + kSoSjis + ".TXT", "/" + kHyouUtf8 + "/" + kSoUtf8 + ".txt"},
      {"\\DATA\\img\\new.bin", "/Data/Img/new.bin"},                         // missing leaf kept as written
      {"\\data\\Missing\\IMG\\x.png", "/Data/Missing/IMG/x.png"},            // lookup stops at a gap
      {"\\lower\\FILE\\below", "/Lower/file/below"},                         // a file is no folder
      {"\\data\\.\\img\\..\\IMG\\face.png", "/Data/./Img/../Img/Face.PNG"},  // dots kept as written
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveEngineName(Root() + c.engineTail), Root() + c.nativeTail) << c.engineTail;
  }
  EXPECT_EQ(ResolveEngineName(Root() + "\\a\x81"), std::nullopt);
}

TEST_F(FileNamesOnDisk, ResolvedNamesOpenTheFile) {
  const std::optional<std::string> path =
      ResolveEngineName(Root() + "\\" + kHyouSjis + "\\" + kSoSjis + ".TXT");
  ASSERT_TRUE(path.has_value());
  std::ifstream in(*path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, kHyouUtf8 + "/" + kSoUtf8 + ".txt");
}

}  // namespace
}  // namespace vemra::platform
