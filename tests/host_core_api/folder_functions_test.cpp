// The functions that touch the game folder: EnumFile, CreateDirectory, RegisterResourceDirectory and
// the INI readers, with the refusal of paths that leave the game folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "core_api_fixture.h"

namespace vemra::testing {
namespace {

using FolderFunctionsTest = CoreApiTest;

// Describe(list): the entries as "name@path" (folders "name/@path{children}"), sorted, so the file
// system's listing order does not matter.
constexpr const char* kDescribe = R"(
function Describe(list) {
  local parts = [];
  foreach (e in list) {
    local s = e.name + (e.is_directory ? "/" : "") + "@" + e.path;
    if (e.is_directory) s += "{" + Describe(e.child) + "}";
    else if (e.child != null) s += "!child";
    parts.append(s);
  }
  parts.sort();
  local out = "";
  foreach (i, p in parts) out += (i ? "," : "") + p;
  return out;
}
)";

TEST_F(FolderFunctionsTest, EnumFileWalksTheTreeAndFiltersFilesByTheirWholePath) {
  WriteFile("tree/a.nut", "a");
  WriteFile("tree/b.txt", "b");
  WriteFile("tree/s/c.nut", "c");
  WriteFile("tree/s/t/d.txt", "d");
  Expect(
      {
          {"Describe(torvan.EnumFile(\"tree\", \".*\\\\.nut\"))",
           String("a.nut@tree\\a.nut,s/@tree\\s{c.nut@tree\\s\\c.nut,t/@tree\\s\\t{}}")},
          {"Describe(torvan.EnumFile(\"tree/\", \".*d\\\\.txt\"))",
           String("s/@tree/s{t/@tree/s\\t{d.txt@tree/s\\t\\d.txt}}")},
          // Without a leading .* the pattern meets the folder part of the path and matches no file.
          {"Describe(torvan.EnumFile(\"tree\", \"a\\\\.nut\"))", String("s/@tree\\s{t/@tree\\s\\t{}}")},
          {"torvan.EnumFile(\"tree\").len()", Integer(3)},
          {"torvan.EnumFile(\"tree\", 5).len()", Integer(3)},    // a pattern that is not a string: no filter
          {"torvan.EnumFile(\"TREE\\\\S\").len()", Integer(2)},  // folder names ignore case
          {"typeof torvan.EnumFile(\"missing\")", String("array")},
          {"torvan.EnumFile(\"missing\").len()", Integer(0)},
          {"torvan.EnumFile(\"tree/a.nut\").len()", Integer(0)},  // a file, not a folder
          {"torvan.EnumFile(3).len()", Integer(0)},
          {"torvan.EnumFile().len()", Integer(0)},
      },
      kDescribe);
}

TEST_F(FolderFunctionsTest, EnumFileDoesNotFollowFolderLinks) {
  WriteFile("loop/f.txt", "f");
  std::filesystem::create_directory_symlink(Folder() / "loop", Folder() / "loop" / "again");
  EXPECT_EQ(Eval("Describe(torvan.EnumFile(\"loop\"))", kDescribe),
            String("again/@loop\\again{},f.txt@loop\\f.txt"));
}

TEST_F(FolderFunctionsTest, EnumFileListsEachFolderInNameOrderIgnoringCase) {
  // Letters compare as upper case, so '_' comes after them; the order does not depend on the order of
  // creation or on how the disk happens to store the folder.
  for (const char* name : {"_x", "Z", "B.dat", "a_b.dat", "ab.dat", "a.dat", "m/y", "m/X"})
    WriteFile(name, "f");
  EXPECT_EQ(Eval(R"nut(
    (function() {
      local out = "";
      foreach (entry in torvan.EnumFile("."))
        out += entry.name + (entry.is_directory ? "(" + entry.child[0].name + entry.child[1].name + ")" : "") + " ";
      return out;
    })()
  )nut"),
            String("a.dat ab.dat a_b.dat B.dat m(Xy) Z _x "));
}

TEST_F(FolderFunctionsTest, CreateDirectoryMakesOneFolder) {
  Expect({
      {"torvan.CreateDirectory(\"made\")", Bool(true)},
      {"torvan.CreateDirectory(\"made\")", Bool(false)},          // exists already
      {"torvan.CreateDirectory(\"MADE\\\\inner\")", Bool(true)},  // the existing folder found ignoring case
      {"torvan.CreateDirectory(\"no/parent\")", Bool(false)},
      {"torvan.CreateDirectory(\"\")", Bool(false)},
      {"torvan.CreateDirectory(1)", Bool(false)},
      {"torvan.CreateDirectory()", Bool(false)},
  });
  EXPECT_TRUE(std::filesystem::is_directory(Folder() / "made" / "inner"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "no"));
}

TEST_F(FolderFunctionsTest, RegisterResourceDirectoryOpensLooseFilesOfThatFolder) {
  WriteFile("extra/f.bin", std::string("\x05\0\0\0", 4));
  Expect(
      {
          {"torvan.FileReader().OpenFromPackage(\"extra\\\\f.bin\")", Bool(false)},
          {"torvan.RegisterResourceDirectory(\"extra\")", Null()},
          {"torvan.RegisterResourceDirectory(\"extra\")", Null()},  // again: no error
          {"torvan.RegisterResourceDirectory(7)", Null()},
          {"(r.OpenFromPackage(\"extra\\\\f.bin\"), r.ReadInt())", Integer(5)},
      },
      "local r = torvan.FileReader()");
  for (const char* folder : {"", ".", "/", "/tmp", "..", "extra/../..", "C:\\\\"}) {
    const std::string error = ErrorOf(std::string("torvan.RegisterResourceDirectory(\"") + folder + "\")");
    EXPECT_NE(error.find("cannot hold loose files"), std::string::npos) << folder << ": " << error;
  }
}

TEST_F(FolderFunctionsTest, IniValues) {
  WriteFile("conf/game.ini", "[sec]\nnum=42\nname=hello\nlong=" + std::string(300, 'x') + "\n");
  Expect({
      {"torvan.GetPrivateProfileInt(\"sec\", \"num\", 7, \"conf\\\\game.ini\")", Integer(42)},
      {"torvan.GetPrivateProfileInt(\"SEC\", \"NUM\", 7, \"CONF/GAME.INI\")", Integer(42)},
      {"torvan.GetPrivateProfileInt(\"sec\", \"missing\", 7, \"conf\\\\game.ini\")", Integer(7)},
      {"torvan.GetPrivateProfileInt(\"sec\", \"num\", 7.9, \"conf\\\\none.ini\")", Integer(7)},
      {"torvan.GetPrivateProfileInt(\"sec\", \"num\", -7.9, \"conf\\\\none.ini\")", Integer(-7)},
      {"torvan.GetPrivateProfileInt(\"sec\", \"num\", \"9\", \"conf\\\\none.ini\")", Integer(0)},
      {"torvan.GetPrivateProfileInt(null, \"num\", 5, \"conf\\\\game.ini\")", Integer(5)},
      {"torvan.GetPrivateProfileInt(\"sec\", \"num\", 5, 1)", Integer(5)},
      {"torvan.GetPrivateProfileInt(\"sec\", \"num\")", Integer(0)},
      {"torvan.GetPrivateProfileString(\"sec\", \"name\", \"d\", \"conf\\\\game.ini\")", String("hello")},
      {"torvan.GetPrivateProfileString(\"sec\", \"missing\", \"d\", \"conf\\\\game.ini\")", String("d")},
      {"torvan.GetPrivateProfileString(\"sec\", \"missing\", 3, \"conf\\\\game.ini\")", String("")},
      {"torvan.GetPrivateProfileString(\"sec\", 1, \"d\", \"conf\\\\game.ini\")", String("d")},
      {"torvan.GetPrivateProfileString(\"sec\", \"name\", 3, null)", String("")},
      {"torvan.GetPrivateProfileString(\"sec\", \"long\", \"\", \"conf\\\\game.ini\")",
       String(std::string(255, 'x'))},
  });
}

TEST_F(FolderFunctionsTest, PathsThatLeaveTheGameFolderAreRefused) {
  const struct {
    const char* call;
    const char* operation;
  } cases[] = {
      {"torvan.EnumFile(\"..\")", "EnumFile"},
      {"torvan.EnumFile(\"/etc\", \".*\")", "EnumFile"},
      {"torvan.EnumFile(\"a\\\\..\\\\..\\\\b\")", "EnumFile"},
      {"torvan.CreateDirectory(\"../made\")", "CreateDirectory"},
      {"torvan.CreateDirectory(\"/tmp/made\")", "CreateDirectory"},
      {"torvan.GetPrivateProfileInt(\"s\", \"k\", 1, \"../game.ini\")", "GetPrivateProfileInt"},
      {"torvan.GetPrivateProfileString(\"s\", \"k\", \"\", \"/etc/game.ini\")", "GetPrivateProfileString"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.call);
    EXPECT_EQ(error.rfind(std::string(c.operation) + ": the path", 0), 0u) << c.call << ": " << error;
    EXPECT_NE(error.find("leaves the game folder"), std::string::npos) << c.call;
  }
  EXPECT_FALSE(std::filesystem::exists(Folder().parent_path() / "made"));
}

TEST_F(FolderFunctionsTest, AnInvalidPatternIsAScriptError) {
  WriteFile("tree/a.nut", "a");
  EXPECT_EQ(ErrorOf("torvan.EnumFile(\"tree\", \"(\")").rfind("EnumFile: invalid pattern '('", 0), 0u);
}

}  // namespace
}  // namespace vemra::testing
