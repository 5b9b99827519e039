// vemra-headless as a game's role runs it: how a run ends and with which code, what input its script
// sees, and several runs side by side.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program/game_role.h"

namespace App::testing {
namespace {

using Lines = std::vector<std::string>;

// Writes "frame N" at each update; with ROLE_EXIT_AT set, "exit" and ExitGame() at that update.
constexpr char kCountingRole[] = R"(
Event("started");
local exitAt = getenv("ROLE_EXIT_AT");
torvan.SetUpdateFunction(function() {
  local frame = ::GetCount() + 1;
  Event("frame " + frame);
  if (exitAt != null && frame == exitAt.tointeger()) {
    Event("exit");
    ::ExitGame();
  }
});
torvan.SetTerminateFunction(function() { Event("terminated"); });
)";

Lines FrameLines(int count) {
  Lines lines;
  for (int frame = 1; frame <= count; ++frame) lines.push_back("frame " + std::to_string(frame));
  return lines;
}

Lines Concat(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(HeadlessRunner, EndsWhenTheGameCallsExitGame) {
  GameRole role(kCountingRole);
  role.StartHeadless({}, {{"ROLE_EXIT_AT", "3"}});
  ASSERT_EQ(role.WaitForEnd(), 0) << role.Log();
  EXPECT_EQ(role.Events(), Concat(Concat({"started"}, FrameLines(3)), {"exit", "terminated"}));
  EXPECT_NE(role.Log().find("vemra-headless: ended by the game after 3 frames, 0 script errors"),
            std::string::npos)
      << role.Log();
}

TEST(HeadlessRunner, EndsAfterTheFramesAsked) {
  GameRole role(kCountingRole);
  role.StartHeadless({"--frames", "5"});
  ASSERT_EQ(role.WaitForEnd(), 0) << role.Log();
  EXPECT_EQ(role.Events(), Concat(Concat({"started"}, FrameLines(5)), {"terminated"}));
  EXPECT_NE(role.Log().find("ended at the frame limit after 5 frames"), std::string::npos) << role.Log();
}

TEST(HeadlessRunner, SigtermShutsTheGameDown) {
  GameRole role(kCountingRole);
  role.StartHeadless();
  ASSERT_TRUE(role.WaitForEvent("frame 2")) << role.Log();
  EXPECT_EQ(role.Stop(SIGTERM), 0) << role.Log();
  EXPECT_EQ(role.Events().back(), "terminated");
  EXPECT_NE(role.Log().find("ended by a signal"), std::string::npos) << role.Log();
}

// A role is a game: the game program runs it as the headless runner does.
TEST(HeadlessRunner, TheGameProgramRunsTheSameRole) {
  GameRole role(kCountingRole);
  role.StartProgram({{"ROLE_EXIT_AT", "3"}});
  ASSERT_EQ(role.WaitForEnd(), 0) << role.Log();
  EXPECT_EQ(role.Events(), Concat(Concat({"started"}, FrameLines(3)), {"exit", "terminated"}));
}

// Runs side by side, each in its own folder: no single-instance guard, a log and events each.
TEST(HeadlessRunner, SeveralRunAtOnce) {
  GameRole first(kCountingRole);
  GameRole second(kCountingRole);
  first.StartHeadless();
  second.StartHeadless();
  ASSERT_TRUE(first.WaitForEvent("frame 10")) << first.Log();
  ASSERT_TRUE(second.WaitForEvent("frame 10")) << second.Log();
  EXPECT_FALSE(first.WaitForEnd(std::chrono::milliseconds(0)));
  EXPECT_FALSE(second.WaitForEnd(std::chrono::milliseconds(0)));
  EXPECT_NE(first.Pid(), second.Pid());
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_EQ(second.Stop(), 0);
  for (GameRole* role : {&first, &second}) {
    EXPECT_EQ(role->Events().back(), "terminated");
    EXPECT_NE(role->Log().find("ended by a signal"), std::string::npos) << role->Log();
  }
}

// At each update: the frame and which keys of interest are held.
constexpr char kKeyWatchingRole[] = R"(
local keys = [0xC8, 0xD0, 0xCB, 0xCD, 0x2C, 0x2D, 0x2E, 0x1E, 0x1F, 0x1C, 0x39, 0x2A];
torvan.SetUpdateFunction(function() {
  local line = "frame " + (::GetCount() + 1) + ":";
  foreach (key in keys) if (torvan.IsKeyDown(key)) line += " " + key;
  Event(line);
});
)";

TEST(HeadlessRunner, KeyLinesOfTheInputScriptReachTheScript) {
  GameRole role(kKeyWatchingRole);
  const std::string script = (role.Folder().Path() / "input.txt").string();
  // Z (44) from step 2 to 4, X (45) from start-up; a pad line has no device to go to headless.
  std::ofstream(script) << "0 key 45 down\n2 key 44 down\n4 key 44 up\n3 pad attach\n";
  role.StartHeadless({"--frames", "5"}, {{"VEMRA_INPUT_SCRIPT", script}});
  ASSERT_EQ(role.WaitForEnd(), 0) << role.Log();
  EXPECT_EQ(role.Events(),
            (Lines{"frame 1: 45", "frame 2: 44 45", "frame 3: 44 45", "frame 4: 45", "frame 5: 45"}));
  EXPECT_NE(role.Log().find("a headless run does key lines only: pad attach"), std::string::npos)
      << role.Log();
}

// The seeded player: the same seed presses the same keys at the same steps, another seed others.
TEST(HeadlessRunner, AnInputSeedReplaysItsKeys) {
  GameRole first(kKeyWatchingRole), again(kKeyWatchingRole), other(kKeyWatchingRole);
  first.StartHeadless({"--frames", "60", "--input-seed", "7"});
  again.StartHeadless({"--frames", "60", "--input-seed", "7"});
  other.StartHeadless({"--frames", "60", "--input-seed", "8"});
  for (GameRole* role : {&first, &again, &other}) ASSERT_EQ(role->WaitForEnd(), 0) << role->Log();
  ASSERT_EQ(first.Events().size(), 60u);
  EXPECT_EQ(first.Events(), again.Events());
  EXPECT_NE(first.Events(), other.Events());
  std::size_t pressed = 0;
  for (const std::string& line : first.Events()) pressed += line.find(": ") != std::string::npos;
  EXPECT_GT(pressed, 0u) << "the seed pressed no key in 60 steps";
}

// The game folder holds what the program's folder holds for the game program: its packages and the
// run's log are not the scripts' to overwrite.
TEST(HeadlessRunner, ScriptsCannotOverwriteThePackagesOrTheLog) {
  GameRole role(R"(
foreach (name in ["vemra.pak", "VEMRAB.PAK", "vemra-headless.log", "notes.txt"]) {
  try {
    local out = file(name, "wb");
    out.writen(0, 'b');
    out.close();
    Event(name + " written");
  } catch (error) {
    Event(name + " refused");
  }
}
::ExitGame();
)");
  role.StartHeadless();
  ASSERT_EQ(role.WaitForEnd(), 0) << role.Log();
  EXPECT_EQ(role.Events(), (std::vector<std::string>{"vemra.pak refused", "VEMRAB.PAK refused",
                                                     "vemra-headless.log refused", "notes.txt written"}));
  EXPECT_NE(role.Log().find("vemra-headless: started"), std::string::npos) << role.Log();
}

struct EndCase {
  const char* name;
  std::string script;  // empty: no package at all
  std::vector<std::string> options;
  int exitCode;
  std::string inLog;
};

TEST(HeadlessRunner, ScriptErrorsAndBadStartsEndWithTheirCodes) {
  const std::vector<EndCase> cases = {
      {"an error at start-up",
       "Event(\"before\");\nthrow \"role failed\";\n",
       {"--frames", "3"},
       3,
       "script error [role failed]"},
      {"an error in the update function",
       "torvan.SetUpdateFunction(function() { if (::GetCount() == 1) nothing.here(); });\n",
       {"--frames", "3"},
       3,
       "script error [the index 'nothing' does not exist]"},
      {"a script that does not compile",
       "Event(\"never\");\nlocal = 1;\n",
       {"--frames", "3"},
       3,
       "script error [data/script/role.nut:2:"},
      {"no vemra.pak", "", {"--frames", "3"}, 1, "cannot open vemra.pak"},
  };
  for (const EndCase& end : cases) {
    SCOPED_TRACE(end.name);
    GameRole role(end.script);
    if (end.script.empty()) std::filesystem::remove(role.Folder().Path() / "vemra.pak");
    role.StartHeadless(end.options);
    ASSERT_EQ(role.WaitForEnd(), end.exitCode) << role.StandardError();
    EXPECT_NE(role.Log().find(end.inLog), std::string::npos) << role.Log();
    EXPECT_NE(role.StandardError().find("; log: "), std::string::npos) << role.StandardError();
  }
}

TEST(HeadlessRunner, BadArgumentsAreRefusedWithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frames", "0"}, {"--frames", "many"}, {"--input-seed", "-1"},
      {"--input-seed"},  {"--fast"},           {"another-folder"}};
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options.front() + (options.size() > 1 ? " " + options[1] : ""));
    GameRole role(kCountingRole);
    role.StartHeadless(options);
    ASSERT_EQ(role.WaitForEnd(), 2);
    EXPECT_NE(role.StandardError().find("usage: vemra-headless"), std::string::npos) << role.StandardError();
    EXPECT_TRUE(role.Events().empty());
  }
}

}  // namespace
}  // namespace App::testing
