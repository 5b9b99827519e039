// The real program, run headless from a throw-away game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/program/program_run.h"
#include "host/frame/app.h"
#include "platform/services/message_box.h"
#include "platform/services/single_instance_lock.h"

namespace App::testing {
namespace {

// Saves and reloads a table, lets the Print Screen key (pressed by the input script) take a
// screenshot, writes what it saw at the fourth update and ends the game.
constexpr char kBootScript[] = R"(
local saved = { name = "smoke", numbers = [1, 2, 3] };
local wrote = torvan.SaveTable("saved.dat", saved);
local back = {};
local read = torvan.LoadTable("saved.dat", back);
local frames = 0;
torvan.SetUpdateFunction(function() {
  frames += 1;
  if (frames != 4) return;
  local text = "saved=" + wrote + " loaded=" + read + " name=" + back.name + " third=" + back.numbers[2] +
               " frames=" + frames;
  local out = file("result.txt", "wb");
  foreach (c in text) out.writen(c, 'b');
  out.close();
  ExitGame();
});
)";

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

TEST(ProgramSmokeTest, RunsTheBootScriptSavesShootsAndEndsByItself) {
  GameFolder game;
  game.WritePackage("vemra.pak", {{"data/script/boot.nut", kBootScript}});
  std::filesystem::create_directory(game.Path() / "ss");
  // Scripted keys travel as real ones do, so the screenshot key works from a script too (DIK 183).
  std::ofstream(game.Path() / "input.txt") << "2 key 183 down\n3 key 183 up\n";

  const ProgramResult result = game.Run({{"VEMRA_INPUT_SCRIPT", (game.Path() / "input.txt").string()}});
  ASSERT_TRUE(result.finished) << "the program did not end by itself";
  EXPECT_EQ(result.exitCode, 0) << result.standardError;
  EXPECT_EQ(game.ReadFile("result.txt"), "saved=true loaded=true name=smoke third=3 frames=4")
      << game.ReadFile("vemra.log");
  EXPECT_NE(game.ReadFile("vemra.log").find(" job threads\n"), std::string::npos)
      << game.ReadFile("vemra.log");

  const std::string png = game.ReadFile("ss/00001.png");
  ASSERT_GE(png.size(), 24u) << "no screenshot";
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(BigEndian32(png, 16), 1280u);
  EXPECT_EQ(BigEndian32(png, 20), 720u);
  EXPECT_FALSE(std::filesystem::exists(game.Path() / "ss/00002.png"));
}

struct EarlyExit {
  const char* name;
  std::function<void(GameFolder&)> arrange;
  std::string expectedOnStderr;  // empty: nothing to check there
  std::string expectedInLog;     // empty: nothing to check there
  int expectedExitCode;
};

TEST(ProgramSmokeTest, EndsEarlyAndSaysWhy) {
  const std::vector<EarlyExit> cases = {
      {"no vemra.pak (an optional vemrab.pak alone is not enough)",
       [](GameFolder& game) {
         game.WritePackage("vemrab.pak", {{"data/script/boot.nut", kBootScript}});
       },
       "", kMissingMainPackageLine, kExitCannotStart},
      {"another instance holds the guard",
       [](GameFolder& game) {
         game.WritePackage("vemra.pak", {{"data/script/boot.nut", kBootScript}});
       },
       vemra::platform::FormatMessageLine(kErrorCaption, kAlreadyRunningText), "", 0},
  };
  for (const EarlyExit& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder game;
    c.arrange(game);
    const bool holdGuard = !c.expectedOnStderr.empty();
    auto guard =
        vemra::platform::SingleInstanceLock::AcquireIn(game.RuntimeFolder(), holdGuard ? "vemra" : "other");
    ASSERT_TRUE(guard.Held());

    const ProgramResult result = game.Run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, c.expectedExitCode) << result.standardError;
    EXPECT_FALSE(std::filesystem::exists(game.Path() / "result.txt"));
    if (!c.expectedOnStderr.empty()) {
      EXPECT_NE(result.standardError.find(c.expectedOnStderr), std::string::npos) << result.standardError;
    }
    if (!c.expectedInLog.empty()) {
      EXPECT_NE(game.ReadFile("vemra.log").find(c.expectedInLog), std::string::npos)
          << game.ReadFile("vemra.log");
    }
  }
}

}  // namespace
}  // namespace App::testing
