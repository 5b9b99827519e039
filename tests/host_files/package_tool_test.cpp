// The packer's key files and its list and extract commands, end to end through the engine's reader.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/host/file_fixtures.h"
#include "host/package/package_set.h"
#include "package_contents.h"
#include "platform/files/file_names.h"

namespace {

using vemra::testing::PatternBytes;
using vemra::testing::TextBytes;

TEST(PackageTool, KeyFilesKeepEveryValue) {
  const vemra::pak::PrivateKey& key = vemra::testing::TestKey();
  const std::optional<vemra::pak::PrivateKey> back =
      vemra::pak::ParsePrivateKey(vemra::pak::FormatPrivateKey(key));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->modulus, key.modulus);
  EXPECT_EQ(back->privateExponent, key.privateExponent);
  const std::optional<Brel::PackageKey> pub =
      vemra::pak::ParsePublicKey(vemra::pak::FormatPublicKey(key.PublicKey()));
  ASSERT_TRUE(pub.has_value());
  EXPECT_EQ(pub->modulus, key.modulus);
  EXPECT_EQ(pub->exponent, key.publicExponent);
  EXPECT_EQ(pub->blockSize, key.blockSize);
  EXPECT_FALSE(vemra::pak::ParsePrivateKey(vemra::pak::FormatPublicKey(key.PublicKey())).has_value());
  EXPECT_FALSE(vemra::pak::ParsePublicKey("modulus 12\n").has_value());
}

TEST(PackageTool, BuildsListsAndExtractsAFolder) {
  vemra::testing::TempFolder folder;
  folder.Write("src/data/script/boot.nut", TextBytes("boot"));
  folder.Write("src/data/\xE8\xA1\xA8/\xE3\x82\xBD.bin", PatternBytes(90000, 4));  // data/表/ソ.bin
  folder.Write("src/top.txt", TextBytes("top"));
  const std::vector<vemra::pak::SourceFile> files = vemra::pak::CollectFolder(folder / "src");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "data\\script\\boot.nut");
  const std::string package = folder.Write(
      "game.pak", vemra::pak::BuildPackage(files, vemra::testing::TestKey(), vemra::pak::SeededRandom(3)));
  const Brel::PackageKey key = vemra::testing::TestKey().PublicKey();

  // Without the source folder, only ASCII folder names can be recovered (as their hash).
  std::vector<vemra::pak::ListedEntry> listed;
  ASSERT_TRUE(vemra::pak::ListPackage(package, key, {}, listed));
  std::vector<std::string> paths;
  for (const auto& entry : listed) paths.push_back(entry.path);
  std::sort(paths.begin(), paths.end());
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0][0], '#');
  EXPECT_EQ(paths[0].substr(9), "\\boot.nut");
  EXPECT_EQ(paths[1][0], '?');
  EXPECT_EQ(paths[2], "top.txt");

  const auto folderNames = vemra::pak::FolderNamesFrom(folder / "src");
  std::ostringstream log;
  ASSERT_TRUE(vemra::pak::ExtractPackage(package, key, folderNames, folder / "out", log)) << log.str();
  for (const auto& file : files) {
    std::ifstream in(folder.Path() / "out" / *vemra::platform::EngineNameToNativeSpelling(file.name),
                     std::ios::binary);
    EXPECT_EQ(vemra::testing::Bytes(std::istreambuf_iterator<char>(in), {}), file.content) << file.name;
  }
  EXPECT_FALSE(vemra::pak::ListPackage(package, vemra::testing::OtherKey().PublicKey(), {}, listed));
}

// A package written into the folder it is built from: the earlier build is no file of the game, however
// the package's path is spelled.
TEST(PackageTool, APackageInsideItsSourceFolderIsNotPackedAgain) {
  vemra::testing::TempFolder folder;
  folder.Write("game/data/a.txt", TextBytes("a"));
  folder.Write("game/vemra.pak", TextBytes("an earlier build"));
  vemra::testing::WorkingFolder here(folder.Path());
  for (const std::string& output : {folder / "game/vemra.pak", std::string("game/./data/../vemra.pak")}) {
    const std::vector<vemra::pak::SourceFile> files = vemra::pak::CollectFolder("game", output);
    ASSERT_EQ(files.size(), 1u) << output;
    EXPECT_EQ(files[0].name, "data\\a.txt");
  }
  EXPECT_EQ(vemra::pak::CollectFolder("game", "game/new.pak").size(), 2u);  // not there yet: nothing to skip
}

}  // namespace

namespace {

// The engine's built-in key must stay the public half of the demo key, or the demo package won't open.
TEST(PackageTool, BuiltInKeyOpensPackagesMadeWithTheDemoKey) {
  const std::optional<std::string> text =
      vemra::pak::ReadTextFile(VEMRA_TEST_DATA_DIR "/../../demo/keys/demo.key");
  ASSERT_TRUE(text.has_value());
  const std::optional<vemra::pak::PrivateKey> demo = vemra::pak::ParsePrivateKey(*text);
  ASSERT_TRUE(demo.has_value());
  EXPECT_EQ(demo->modulus, Brel::BuiltInPackageKey().modulus);

  vemra::testing::TempFolder folder;
  const std::string package = folder.Write(
      "vemra.pak", vemra::pak::BuildPackage({{"a.txt", TextBytes("a")}}, *demo, vemra::pak::SeededRandom(5)));
  Brel::PackageSet set;
  EXPECT_TRUE(set.AddPackage(package.c_str(), nullptr));
  Brel::PackageKey built;
  built.Build();
  EXPECT_TRUE(set.AddPackage(package.c_str(), &built));
}

}  // namespace
