#include "host/files/loose_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "support/host/file_fixtures.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "host/files/path_hash.h"

namespace {

using vemra::testing::TextBytes;

TEST(LooseFolders, OnlyRealSubFoldersCanBeRegistered) {
  struct Case {
    const char* folder;
    bool registered;
  };
  const Case cases[] = {
      {"data\\script\\", true},
      {"Data/Img", true},
      {"./save", true},
      {"", false},
      {".", false},
      {"./", false},
      {".\\.\\", false},
      {"/", false},
      {"\\", false},
      {"\\\\server\\share", false},
      {"C:\\game\\data", false},
      {"/home/user/data", false},
      {"..", false},
      {"../outside", false},
      {"data/../..", false},
  };
  for (const Case& c : cases) {
    Brel::LooseFolders folders;
    EXPECT_EQ(folders.Register(c.folder), c.registered) << c.folder;
  }
}

TEST(LooseFolders, PathsMustLieStrictlyBelowARegisteredFolder) {
  Brel::LooseFolders folders;
  ASSERT_TRUE(folders.Register("data\\script\\"));
  ASSERT_TRUE(folders.Register("Data/Img"));
  ASSERT_TRUE(folders.Register("data/img/"));  // the same folder again
  struct Case {
    const char* path;
    bool allowed;
  };
  const Case cases[] = {
      {"data/script/boot.nut", true},
      {"data\\script\\sub\\x.nut", true},
      {".\\data\\script\\x.nut", true},
      {"./DATA/SCRIPT/X.NUT", true},
      {"data//script\\\\x.nut", true},
      {"data/./script/x.nut", true},
      {"data/img/a.png", true},
      {"DATA\\IMG\\A.PNG", true},
      {"data/script", false},  // the folder itself
      {"data/script/", false},
      {"data/scripts/x.nut", false},  // not at a separator boundary
      {"data/imgx", false},
      {"data/other/x.nut", false},
      {"data/script/../../etc/passwd", false},
      {"data/script/../script/x.nut", false},  // any `..` is refused
      {"/data/script/x.nut", false},
      {"\\data\\script\\x.nut", false},
      {"\\\\server\\data\\script\\x.nut", false},
      {"C:\\data\\script\\x.nut", false},
      {"", false},
      {"x.nut", false},
  };
  for (const Case& c : cases) EXPECT_EQ(folders.IsAllowed(c.path), c.allowed) << c.path;
  EXPECT_FALSE(folders.IsAllowed(std::string("data/script/x\0/../y", 19)));
}

TEST(LooseFolders, DoubleByteTrailBytesAreNoSeparators) {
  Brel::LooseFolders folders;
  ASSERT_TRUE(folders.Register("\x95\x5C"));  // 表
  EXPECT_TRUE(folders.IsAllowed("\x95\x5C\\x.png"));
  EXPECT_FALSE(
      folders.IsAllowed("\x95\x5C"
                        "x.png"));  // not below the folder
  Brel::LooseFolders other;
  ASSERT_TRUE(other.Register("\x95"));  // a cut-off lead byte is a name of its own
  EXPECT_FALSE(
      other.IsAllowed("\x95\x5C"
                      "x.png"));
}

// The reader consults the folders before it touches the disk.
TEST(LooseFolders, ReaderOpensLooseFilesOnlyInRegisteredFolders) {
  vemra::testing::TempFolder folder;
  folder.Write("Data/Loose/note.txt", TextBytes("loose text"));
  folder.Write("secret.txt", TextBytes("secret"));
  folder.Write("game.pak", vemra::testing::BuildImage({{"packed.txt", TextBytes("packed")}}));
  vemra::testing::WorkingFolder here(folder.Path());
  const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();
  Brel::PackageSet set;
  ASSERT_TRUE(set.AddPackage("game.pak", &key));

  Brel::PackageReader reader;
  EXPECT_FALSE(reader.Open("data/loose/note.txt", &set));
  ASSERT_TRUE(set.RegisterDirectory("data/loose"));
  ASSERT_TRUE(reader.Open("data/loose/note.txt", &set));  // found ignoring case on disk
  std::string text(reader.GetSize(), '\0');
  EXPECT_TRUE(reader.Read(text.data(), reader.GetSize()));
  EXPECT_EQ(text, "loose text");
  EXPECT_EQ(reader.GetNameHash(), Brel::HashFileName("data/loose/note.txt"));
  EXPECT_EQ(reader.GetHash(), Brel::Fnv1a32(text.data(), static_cast<std::uint32_t>(text.size())));

  for (std::string refused : {std::string("secret.txt"), std::string("data/loose/../../secret.txt"),
                              folder / "Data/Loose/note.txt"}) {
    EXPECT_FALSE(reader.Open(refused.c_str(), &set)) << refused;
  }
  EXPECT_FALSE(set.RegisterDirectory(nullptr));
  EXPECT_FALSE(set.RegisterDirectory(""));
}

}  // namespace
