#include "host/package/package_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host/file_fixtures.h"
#include "host/package/package_format.h"
#include "host/package/package_reader.h"
#include "host/files/path_hash.h"

namespace {

using vemra::pak::SourceFile;
using vemra::testing::BuildImage;
using vemra::testing::Bytes;
using vemra::testing::PatternBytes;
using vemra::testing::TextBytes;

const std::string kSjisFile = "data\\\x95\x5C\\\x83\x5C.bin";  // data\表\ソ.bin

std::vector<SourceFile> BaseFiles() {
  return {
      {"data\\script\\boot.nut", TextBytes("print(1)")},
      {"data\\img\\a.png", PatternBytes(300, 1)},
      {"data\\img\\b.png", PatternBytes(70000, 2)},
      {"top.txt", TextBytes("top")},
      {kSjisFile, PatternBytes(40, 3)},
  };
}

Bytes ReadAll(const char* name, const Brel::PackageSet& set) {
  Brel::PackageReader reader;
  if (!reader.Open(name, &set)) return {};
  Bytes out(reader.GetSize());
  if (!out.empty() && !reader.Read(out.data(), reader.GetSize())) return {};
  return out;
}

std::vector<std::string> Listing(const Brel::PackageSet& set, const char* folder) {
  Brel::PackageSet::NameSet::const_iterator first, last;
  if (!set.FindDirectory(folder, first, last)) return {"<none>"};
  return std::vector<std::string>(first, last);
}

class PackageSetTest : public ::testing::Test {
 protected:
  std::string WritePackage(const std::string& name, const Bytes& image) { return folder_.Write(name, image); }

  vemra::testing::TempFolder folder_;
  Brel::PackageKey key_ = vemra::testing::TestKey().PublicKey();
};

TEST_F(PackageSetTest, EntriesOpenByEverySpellingOfTheirName) {
  const std::string path = WritePackage("game.pak", BuildImage(BaseFiles()));
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(path.c_str(), &key_));
  for (const char* spelling : {"data\\script\\boot.nut", "DATA/Script/BOOT.nut", "data//script//boot.nut"}) {
    EXPECT_EQ(ReadAll(spelling, set), TextBytes("print(1)")) << spelling;
  }
  EXPECT_EQ(ReadAll(kSjisFile.c_str(), set), PatternBytes(40, 3));
  EXPECT_EQ(ReadAll("data\\img\\b.png", set), PatternBytes(70000, 2));
  // The absolute name of a file next to the package reaches the entry too.
  EXPECT_EQ(ReadAll((folder_ / "data/img/a.png").c_str(), set), PatternBytes(300, 1));
  EXPECT_EQ(set.FindEntry("data\\img\\missing.png"), nullptr);
  EXPECT_EQ(set.FindEntry(nullptr), nullptr);
  // Absolute names under another folder do not lose their first characters.
  EXPECT_EQ(set.FindEntry(("/x" + (folder_ / "data/img/a.png").substr(2)).c_str()), nullptr);

  const Brel::PackageEntry* entry = set.FindEntry("top.txt");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->nameKey, 0u - Brel::HashFileName("top.txt"));
  EXPECT_EQ(entry->contentHash, Brel::Fnv1a32("top", 3));
  EXPECT_EQ(entry->size, 3u);
}

TEST_F(PackageSetTest, RelativeNamesFollowThePackageFolderFromTheWorkingFolder) {
  WritePackage("game.pak", BuildImage(BaseFiles()));
  vemra::testing::WorkingFolder here(folder_.Path());
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage("game.pak", &key_));
  const Brel::PackageEntry* entry = set.FindEntry("data\\img\\a.png");
  ASSERT_NE(entry, nullptr);
  for (const std::string& spelling :
       std::vector<std::string>{".\\data\\img\\a.png", "./data/img/a.png", folder_ / "data/img/a.png"}) {
    EXPECT_EQ(set.FindEntry(spelling.c_str()), entry) << spelling;
  }
}

TEST_F(PackageSetTest, FoldersListTheirNamesInByteOrder) {
  const std::string path = WritePackage("game.pak", BuildImage(BaseFiles()));
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(path.c_str(), &key_));
  EXPECT_EQ(Listing(set, "data/img"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(Listing(set, ".\\DATA\\IMG\\"), (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(Listing(set, "data\\\x95\x5C"), (std::vector<std::string>{"\x83\x5C.bin"}));
  EXPECT_EQ(Listing(set, ""), (std::vector<std::string>{"top.txt"}));
  EXPECT_EQ(Listing(set, "data"), (std::vector<std::string>{"<none>"}));  // folders hold files, not folders
}

TEST_F(PackageSetTest, PackageWithoutFoldersOpensFilesButListsNothing) {
  const std::string path = WritePackage("flat.pak", BuildImage(BaseFiles(), /*withFolders=*/false));
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(path.c_str(), &key_));
  EXPECT_EQ(ReadAll("data\\script\\boot.nut", set), TextBytes("print(1)"));
  EXPECT_EQ(Listing(set, "data/script"), (std::vector<std::string>{"<none>"}));
  EXPECT_TRUE(set.GetDirectories().empty());
}

TEST_F(PackageSetTest, ALaterPackageReplacesEntriesAndFoldersUnite) {
  const std::string first = WritePackage("game.pak", BuildImage(BaseFiles()));
  const std::string second = WritePackage("patch.pak", BuildImage({{"data\\img\\a.png", TextBytes("patched")},
                                                                   {"data\\img\\c.png", TextBytes("new")}}));
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(first.c_str(), &key_));
  ASSERT_TRUE(set.AddPackage(second.c_str(), &key_));
  EXPECT_EQ(set.GetPackageCount(), 2u);
  EXPECT_EQ(set.FindEntry("data/img/a.png")->package, 1u);
  EXPECT_EQ(set.FindEntry("data/img/b.png")->package, 0u);
  EXPECT_EQ(ReadAll("data/img/a.png", set), TextBytes("patched"));
  EXPECT_EQ(ReadAll("data/img/b.png", set), PatternBytes(70000, 2));
  EXPECT_EQ(Listing(set, "data/img"), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST_F(PackageSetTest, AnIndexSharedWithHelperThreadsOpensEveryEntry) {
  // Three blocks an entry: this many entries make a run long enough for the deciphering to be shared
  // with helper threads, in tasks that do not divide it evenly.
  std::vector<SourceFile> files;
  for (int i = 0; i < 200; ++i)
    files.push_back({"data\\many\\" + std::to_string(i) + ".txt", TextBytes(std::to_string(i * 7))});
  const std::string path = WritePackage("big.pak", BuildImage(files));
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage(path.c_str(), &key_));
  EXPECT_EQ(set.GetEntries().size(), files.size());
  for (const SourceFile& file : files) EXPECT_EQ(ReadAll(file.name.c_str(), set), file.content) << file.name;
  EXPECT_EQ(Listing(set, "data/many").size(), files.size());
}

TEST_F(PackageSetTest, BrokenPackagesAreRefusedAndLeaveTheSetUnchanged) {
  const Bytes good = BuildImage(BaseFiles());
  const std::uint32_t block = key_.blockSize;
  auto damaged = [&](std::size_t at) {
    Bytes image = good;
    image[at] ^= 0x5A;
    return image;
  };
  // Block order with folders: header, 4 folder records, sizes, name blocks, entry header, 3 per entry.
  const std::size_t firstBlock = Brel::kPackageHeaderSize;
  std::size_t dataSize = 0;
  for (const SourceFile& file : BaseFiles()) dataSize += file.content.size();
  const std::size_t indexEnd = good.size() - dataSize;
  struct Case {
    const char* what;
    Bytes image;
  };
  Bytes wrongMagic = good;
  wrongMagic[3] = 'X';
  const Case cases[] = {
      {"wrong magic", wrongMagic},
      {"damaged header block", damaged(firstBlock + 10)},
      {"damaged folder record", damaged(firstBlock + block + 3)},
      {"damaged sizes block", damaged(firstBlock + 5 * block + 40)},
      {"damaged last index block", damaged(indexEnd - 20)},
      {"no entries", vemra::pak::BuildPackage({}, vemra::testing::TestKey(), vemra::pak::SeededRandom(1))},
      {"cut inside the magic", Bytes(good.begin(), good.begin() + 3)},
      {"cut inside the index", Bytes(good.begin(), good.begin() + firstBlock + 7 * block + 5)},
      {"cut inside the data", Bytes(good.begin(), good.end() - 1)},
      {"other key", BuildImage(BaseFiles(), true, vemra::testing::OtherKey())},
      {"empty file", Bytes()},
  };
  const std::string before = WritePackage("before.pak", BuildImage({{"keep.txt", TextBytes("kept")}}));
  for (const Case& c : cases) {
    Brel::PackageSet set;
    ASSERT_TRUE(set.AddPackage(before.c_str(), &key_));
    const std::string path = WritePackage("broken.pak", c.image);
    EXPECT_FALSE(set.AddPackage(path.c_str(), &key_)) << c.what;
    EXPECT_EQ(set.GetPackageCount(), 1u) << c.what;
    EXPECT_EQ(set.GetEntries().size(), 1u) << c.what;
    EXPECT_EQ(set.GetDirectories().size(), 1u) << c.what;
    EXPECT_EQ(ReadAll("keep.txt", set), TextBytes("kept")) << c.what;
  }
  Brel::PackageSet set;
  EXPECT_FALSE(set.AddPackage((folder_ / "missing.pak").c_str(), &key_));
  EXPECT_FALSE(set.AddPackage(nullptr, &key_));
  // The built-in key is not the throw-away test key.
  EXPECT_FALSE(set.AddPackage(WritePackage("game.pak", good).c_str(), nullptr));
}

TEST_F(PackageSetTest, CurrentSetIsPublishedAndForgottenWithTheSet) {
  const std::string path = WritePackage("game.pak", BuildImage(BaseFiles()));
  {
    Brel::PackageSet set;
    ASSERT_TRUE(set.AddPackage(path.c_str(), &key_));
    set.SetCurrent();
    EXPECT_EQ(Brel::PackageSet::GetCurrent(), &set);
    Brel::PackageReader reader;
    EXPECT_TRUE(reader.Open(std::string("top.txt")));
    EXPECT_EQ(reader.GetSize(), 3u);
  }
  EXPECT_EQ(Brel::PackageSet::GetCurrent(), nullptr);
}

}  // namespace
