#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/host/file_fixtures.h"
#include "host/package/file_finder.h"
#include "host/files/file_reader.h"
#include "host/files/file_writer.h"

namespace {

using vemra::testing::TextBytes;

TEST(FileWriter, WritesSeeksAndReportsCounts) {
  vemra::testing::TempFolder folder;
  const std::string path = folder / "out.bin";
  Brel::FileWriter writer;
  EXPECT_FALSE(writer.Open(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(writer.Write("x", 1));  // not open
  EXPECT_FALSE(writer.Open(folder / "missing/out.bin"));
  ASSERT_TRUE(writer.Open(path));
  EXPECT_TRUE(writer.Write("", 0));
  EXPECT_EQ(writer.GetLastCount(), 0u);
  EXPECT_TRUE(writer.Write("hello world", 11));
  EXPECT_EQ(writer.GetLastCount(), 11u);
  EXPECT_EQ(writer.Seek(0, 2), 11u);
  EXPECT_EQ(writer.Seek(6, 0), 6u);
  EXPECT_TRUE(writer.Write("WORLD", 5));
  EXPECT_EQ(writer.Tell(), 11u);
  writer.Close();
  EXPECT_EQ(writer.Tell(), 0xFFFFFFFFu);

  Brel::FileReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string text(11, '\0');
  ASSERT_TRUE(reader.Read(text.data(), 11));
  EXPECT_EQ(text, "hello WORLD");

  // Reopening truncates; an existing folder is found ignoring case.
  folder.Write("Saves/keep.txt", TextBytes("x"));
  ASSERT_TRUE(writer.Open(folder / "SAVES\\slot.bin"));
  writer.Close();
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Saves/slot.bin"));
}

std::vector<std::string> FindAll(const char* folder, const char* pattern, const Brel::PackageSet* set) {
  Brel::FileFinder finder;
  std::vector<std::string> names;
  for (bool found = finder.FindFirst(folder, pattern, set); found; found = finder.FindNext()) {
    names.push_back(finder.GetName());
  }
  EXPECT_FALSE(finder.FindNext());
  return names;
}

TEST(FileFinder, PackageModeListsTheFolderOfTheSet) {
  vemra::testing::TempFolder folder;
  const std::string path =
      folder.Write("game.pak", vemra::testing::BuildImage({{"data\\x\\b.csv", TextBytes("b")},
                                                           {"data\\x\\a.csv", TextBytes("a")},
                                                           {"data\\x\\abc", TextBytes("c")},
                                                           {"data\\x\\a", TextBytes("d")},
                                                           {"data\\x\\note.txt", TextBytes("e")},
                                                           {"data\\y\\z.csv", TextBytes("f")}}));
  folder.Write("data/x/disk.csv", TextBytes("on disk only"));
  const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(path.c_str(), &key));
  vemra::testing::WorkingFolder here(folder.Path());

  using Names = std::vector<std::string>;
  EXPECT_EQ(FindAll("data/x", ".*\\.csv", &set), (Names{"a.csv", "b.csv"}));
  EXPECT_EQ(FindAll("./data/x", ".*\\.csv", &set), (Names{"a.csv", "b.csv"}));
  EXPECT_EQ(FindAll("DATA\\X", ".*\\.csv", &set), (Names{"a.csv", "b.csv"}));
  EXPECT_EQ(FindAll("data/x", nullptr, &set), (Names{"a", "a.csv", "abc", "b.csv", "note.txt"}));
  EXPECT_EQ(FindAll("data/x", "a", &set), (Names{"a"}));  // the whole name must match
  EXPECT_EQ(FindAll("data/x", "zzz", &set), Names{});
  EXPECT_EQ(FindAll("data/missing", nullptr, &set), Names{});
  EXPECT_THROW(FindAll("data/x", "(", &set), std::regex_error);

  Brel::FileFinder finder;
  ASSERT_TRUE(finder.FindFirst("data/x", nullptr, &set));
  EXPECT_EQ(finder.GetFolder(), "data/x/");
}

// Disk mode lists in the home file system's order (letters folded to upper case, so '_' after them),
// whatever order the directory read gives.
TEST(FileFinder, DiskModeListsFilesButNeverFoldersInListingOrder) {
  vemra::testing::TempFolder folder;
  for (const char* name : {"Maps/two.map", "Maps/_last.map", "Maps/One.map", "Maps/readme.txt",
                           "Maps/sub/inner.map", "Maps/\xE8\xA1\xA8.map", "Maps/b.map", "Maps/A.map"}) {
    folder.Write(name, TextBytes("x"));
  }
  using Names = std::vector<std::string>;
  const std::string maps = folder / "maps";  // the folder is found ignoring case
  EXPECT_EQ(FindAll(maps.c_str(), ".*\\.map", nullptr),
            (Names{"A.map", "b.map", "One.map", "two.map", "_last.map", "\x95\x5C.map"}));
  EXPECT_EQ(FindAll(maps.c_str(), nullptr, nullptr),
            (Names{"A.map", "b.map", "One.map", "readme.txt", "two.map", "_last.map", "\x95\x5C.map"}));
  EXPECT_EQ(FindAll((folder / "none").c_str(), nullptr, nullptr), Names{});
  EXPECT_EQ(FindAll((folder / "Maps/one.map").c_str(), nullptr, nullptr), Names{});
}

}  // namespace
