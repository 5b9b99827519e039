// No write a script can cause reaches the program's own files, however the path is spelled; ordinary
// saves beside them still work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core_api_fixture.h"
#include "host/bridge/squirrel_api_host.h"
#include "host/files/program_files.h"

namespace vemra::testing {
namespace {

namespace fs = std::filesystem;

class ProgramFilesTest : public CoreApiTest {
 protected:
  void SetUp() override {
    CoreApiTest::SetUp();
    for (const char* name : {"game", "vemra.pak", "game.log"})
      WriteFile(name, std::string("original ") + name);
    WriteFile("save.dat", "old save");
    WriteFile("ss/keep.txt", "k");
    fs::create_symlink(Folder() / "vemra.pak", Folder() / "link.pak");
    fs::create_directory_symlink(Folder(), Folder() / "here");
    // vemrab.pak stays absent: a missing optional package is protected all the same.
    Brel::ProtectProgramFiles(
        {Folder() / "game", Folder() / "vemra.pak", Folder() / "vemrab.pak", Folder() / "game.log"});
  }
  void TearDown() override {
    Brel::ProtectProgramFiles({});
    CoreApiTest::TearDown();
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Folder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ProgramFilesTest, EveryScriptWriterRefusesEverySpellingOfAProgramFile) {
  struct Case {
    const char* source;
    const char* operation;
    const char* path;
  };
  const Case cases[] = {
      {"torvan.SaveTable(\"vemra.pak\", {a = 1})", "SaveTable", "vemra.pak"},
      {"torvan.SaveTable(\"VEMRA.PAK\", {a = 1})", "SaveTable", "VEMRA.PAK"},
      {"torvan.SaveTable(\".\\\\Vemra.Pak\", {a = 1})", "SaveTable", ".\\Vemra.Pak"},
      {"torvan.SaveTable(\"link.pak\", {a = 1})", "SaveTable", "link.pak"},
      {"torvan.SaveTable(\"here/vemra.pak\", {a = 1})", "SaveTable", "here/vemra.pak"},
      {"torvan.SaveTable(\"VemraB.pak\", {a = 1})", "SaveTable", "VemraB.pak"},
      {"torvan.SaveCSV(\"game\", [[1, 2]], null)", "SaveCSV", "game"},
      {"torvan.SaveCSV(\"Game.LOG\", [[1, 2]], null)", "SaveCSV", "Game.LOG"},
      {"torvan.CreateDirectory(\"vemrab.pak\")", "CreateDirectory", "vemrab.pak"},
      {"file(\"vemra.pak\", \"wb\")", "file", "vemra.pak"},
      {"file(\"HERE\\\\vemra.pak\", \"r+\")", "file", "HERE\\vemra.pak"},
      {"file(\"game.log\", \"a\")", "file", "game.log"},
      {"writeclosuretofile(\"vemra.pak\", function() {})", "writeclosuretofile", "vemra.pak"},
      {"remove(\"game.log\")", "remove", "game.log"},
      {"remove(\"here\")", "remove", "here"},  // a folder that holds them
      {"rename(\"vemra.pak\", \"moved.pak\")", "rename", "vemra.pak"},
      {"rename(\"save.dat\", \"VEMRA.pak\")", "rename", "VEMRA.pak"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.source), std::string(c.operation) + ": the path '" + c.path +
                                     "' is one of the program's own files and cannot be written")
        << c.source;
  }
  EXPECT_EQ(Read("vemra.pak"), "original vemra.pak");
  EXPECT_EQ(Read("game"), "original game");
  EXPECT_EQ(Read("game.log"), "original game.log");
  EXPECT_EQ(Read("save.dat"), "old save");
  EXPECT_FALSE(fs::exists(Folder() / "vemrab.pak"));
  EXPECT_FALSE(fs::exists(Folder() / "moved.pak"));
}

TEST_F(ProgramFilesTest, OrdinaryFilesBesideThemStayWritableAndProgramFilesReadable) {
  Expect({
      {"torvan.SaveTable(\"save.sav\", {a = 1})", Bool(true)},
      {"torvan.SaveCSV(\"ss/vemra.pak\", [[1, 2]], null)", Bool(true)},  // the same name in another folder
      {"torvan.CreateDirectory(\"vemra.pak.d\")", Bool(true)},
      // The game folder itself holds the program's files, yet naming it is no attempt on them.
      {"torvan.CreateDirectory(\"\")", Bool(false)},
      {"torvan.CreateDirectory(\".\")", Bool(false)},
      {"file(\"vemra.pak\", \"rb\").len()", Integer(18)},
      {"file(\"notes.txt\", \"w\").len()", Integer(0)},
  });
  Run("rename(\"save.dat\", \"renamed.dat\"); remove(\"renamed.dat\")");
  EXPECT_TRUE(fs::exists(Folder() / "save.sav"));
  EXPECT_TRUE(fs::exists(Folder() / "ss" / "vemra.pak"));
  EXPECT_FALSE(fs::exists(Folder() / "save.dat"));
}

// A layout plug-in may register the io library again through its function table, into the root table
// or a table or class of its own: the functions it gets stay as guarded as the ones start-up made.
TEST_F(ProgramFilesTest, TheIoLibraryAPluginRegistersIsGuardedToo) {
  Vosk::SquirrelAPI* api = Vosk::CreateSquirrelAPI();
  for (int round = 0; round < 2; ++round) {
    api->sq_pushroottable(vm_);
    ASSERT_TRUE(SQ_SUCCEEDED(api->sqstd_register_iolib(vm_)));
    api->sq_pushstring(vm_, "plugin", -1);
    api->sq_newtable(vm_);
    ASSERT_TRUE(SQ_SUCCEEDED(api->sqstd_register_iolib(vm_)));
    api->sq_newslot(vm_, -3, SQFalse);
    api->sq_pushstring(vm_, "PluginClass", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(api->sq_newclass(vm_, SQFalse)));
    ASSERT_TRUE(SQ_SUCCEEDED(api->sqstd_register_iolib(vm_)));
    api->sq_newslot(vm_, -3, SQFalse);
    api->sq_pop(vm_, 1);
  }
  Vosk::FreeSquirrelAPI(api);

  const std::string absolute = (Folder() / "save.dat").string();
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"writeclosuretofile(\"vemra.pak\", function() {})",
       "writeclosuretofile: the path 'vemra.pak' is one of the program's own files and cannot be written"},
      {"plugin.writeclosuretofile(\"Game.log\", function() {})",
       "writeclosuretofile: the path 'Game.log' is one of the program's own files and cannot be written"},
      {"plugin.file(\"here\\\\vemra.pak\", \"wb\")",
       "file: the path 'here\\vemra.pak' is one of the program's own files and cannot be written"},
      {"PluginClass.writeclosuretofile(\"vemra.pak\", function() {})",
       "writeclosuretofile: the path 'vemra.pak' is one of the program's own files and cannot be written"},
      {"plugin.dofile(\"" + absolute + "\")", "path refused (absolute or with '..'): " + absolute},
      {"loadfile(\"../x.nut\")", "path refused (absolute or with '..'): ../x.nut"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.source), c.error) << c.source;
  EXPECT_EQ(Read("vemra.pak"), "original vemra.pak");
  EXPECT_EQ(Read("game.log"), "original game.log");

  // Each path is converted once, however often the library was registered: a CP932 name lands under
  // its file-system spelling (converted twice, its UTF-8 bytes would be read as CP932 again).
  Run("plugin.file(\"SS\\\\\x83\x41.txt\", \"w\")");
  EXPECT_TRUE(fs::exists(Folder() / "ss" / "\u30a2.txt"));
}

TEST(ProgramFilesDefaults, ProtectTheRunningExecutableItsPackagesAndLogs) {
  const std::vector<fs::path> files = Brel::DefaultProgramFiles();
  ASSERT_EQ(files.size(), 5u);
  const fs::path executable = files[0];
  EXPECT_TRUE(fs::exists(executable));
  EXPECT_TRUE(Brel::IsProgramFile(executable.string()));
  const fs::path folder = executable.parent_path();
  EXPECT_EQ(files[1], folder / "vemra.pak");
  EXPECT_EQ(files[2], folder / "vemrab.pak");
  EXPECT_EQ(files[3].string(), executable.string() + ".log");
  EXPECT_EQ(files[4].string(), executable.string() + ".crash.bmp");
}

}  // namespace
}  // namespace vemra::testing
