// The real program, run headless: a script cannot replace the installation's files, a failed data-file
// call says why in the log, and the log's memory report adds up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/program/program_run.h"

namespace App::testing {
namespace {

constexpr char kBootScript[] = R"(
local report = "";
foreach (attempt in [
    @() torvan.SaveTable("vemra.pak", {a = 1}),
    @() torvan.SaveCSV("VEMRA", [[1, 2]], null),
    @() remove("vemra.log"),
    @() file("Vemra.Pak", "wb")]) {
  try { attempt(); report += "written;"; } catch (e) { report += e + ";"; }
}
report += "json=" + torvan.LoadJSONtoTable("missing.json", {}) + ";";
report += "save=" + torvan.SaveTable("beside.sav", {a = 1}) + ";";
local out = file("result.txt", "wb");
foreach (c in report) out.writen(c, 'b');
out.close();
torvan.SetUpdateFunction(function() { ExitGame(); });
)";

TEST(ProgramProtectionTest, ScriptsCannotReplaceProgramFilesAndFailuresSayWhy) {
  GameFolder game;
  game.WritePackage("vemra.pak", {{"data/script/boot.nut", kBootScript}});
  const auto packageSize = std::filesystem::file_size(game.Path() / "vemra.pak");
  const auto programSize = std::filesystem::file_size(game.Path() / "vemra");

  const ProgramResult result = game.Run();
  ASSERT_TRUE(result.finished) << "the program did not end by itself";
  EXPECT_EQ(result.exitCode, 0) << result.standardError;
  const std::string log = game.ReadFile("vemra.log");
  EXPECT_EQ(game.ReadFile("result.txt"),
            "SaveTable: the path 'vemra.pak' is one of the program's own files and cannot be written;"
            "SaveCSV: the path 'VEMRA' is one of the program's own files and cannot be written;"
            "remove: the path 'vemra.log' is one of the program's own files and cannot be written;"
            "file: the path 'Vemra.Pak' is one of the program's own files and cannot be written;"
            "json=false;save=true;")
      << log;
  EXPECT_EQ(std::filesystem::file_size(game.Path() / "vemra.pak"), packageSize);
  EXPECT_EQ(std::filesystem::file_size(game.Path() / "vemra"), programSize);
  EXPECT_NE(log.find("LoadJSONtoTable: missing.json: cannot open the file\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("no window icon"), std::string::npos) << log;

  // Every memory report line in the log adds up: total = free + use.
  int reports = 0;
  for (std::size_t at = log.find("Allocator::Info["); at != std::string::npos;
       at = log.find("Allocator::Info[", at + 1)) {
    long total = 0, free = 0, used = 0;
    char name[64] = {};
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Allocator::Info[%63[^]]] total %ld / free %ld / use %ld", name,
                          &total, &free, &used),
              4);
    EXPECT_EQ(total, free + used) << name;
    ++reports;
  }
  EXPECT_GT(reports, 0) << log;
}

}  // namespace
}  // namespace App::testing
