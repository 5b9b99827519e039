// The real program's sound start-up: the log names the output, and a machine without one still plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program/program_run.h"

namespace App::testing {
namespace {

constexpr char kFewFrames[] = R"(
local frames = 0;
torvan.SetUpdateFunction(function() {
  frames += 1;
  if (frames == 10) ExitGame();
});
)";

TEST(ProgramSoundTest, LogNamesTheOutputDriverAndRate) {
  GameFolder game;
  game.WritePackage("vemra.pak", {{"data/script/boot.nut", kFewFrames}});
  const std::string recording = (game.Path() / "audio.raw").string();
  const ProgramResult result = game.Run({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording}});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0) << result.standardError;
  const std::string log = game.ReadFile("vemra.log");
  EXPECT_NE(log.find("vemra: sound output \"disk\" at 44100 Hz\n"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(recording)) << "the disk driver wrote nothing";
}

TEST(ProgramSoundTest, StartUpGoesOnWithoutAPlaybackDevice) {
  GameFolder game;
  game.WritePackage("vemra.pak", {{"data/script/boot.nut", kFewFrames}});
  const ProgramResult result = game.Run({{"SDL_AUDIODRIVER", "no-such-driver"}});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0) << result.standardError;
  const std::string log = game.ReadFile("vemra.log");
  EXPECT_NE(log.find("vemra: no sound: "), std::string::npos) << log;
  EXPECT_EQ(log.find("sound output"), std::string::npos) << log;
}

}  // namespace
}  // namespace App::testing
