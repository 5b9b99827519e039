// Scripted input: lines become SDL events at their update step; lines that do not parse are reported.
#include "input_automation.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/services/debug_output.h"

namespace {

class InputAutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    vemra::platform::InstallDebugOutputSink([this](std::string_view text) { reports.emplace_back(text); });
  }
  void TearDown() override {
    vemra::platform::RemoveDebugOutputSink();
    unsetenv("VEMRA_INPUT_SCRIPT");
    std::filesystem::remove(path_);
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
  }
  void Script(const std::string& text) {
    std::ofstream(path_) << text;
    setenv("VEMRA_INPUT_SCRIPT", path_.c_str(), 1);
  }
  // The key and text events in the queue, as "down <scancode>", "up <scancode>" and "text <text>".
  std::vector<std::string> Queued() {
    std::vector<std::string> found;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
        found.push_back((e.type == SDL_KEYDOWN ? "down " : "up ") + std::to_string(e.key.keysym.scancode));
      if (e.type == SDL_TEXTINPUT) found.push_back(std::string("text ") + e.text.text);
    }
    return found;
  }

  std::vector<std::string> reports;

 private:
  // ctest runs each test in a process of its own, often side by side: one file per process.
  std::string path_ =
      (std::filesystem::temp_directory_path() / ("vemra_input_script_" + std::to_string(getpid()) + ".txt"))
          .string();
};

TEST_F(InputAutomationTest, LinesRunAtTheirStep) {
  Script(
      "# keys by DIK code\n"
      "\n"
      "10 key 44 down\n"
      "10 key 200 up\n"
      "10 text caf\xC3\xA9 ok\n"
      "11 key 1 down\n");
  App::InputAutomation automation;
  EXPECT_TRUE(automation.Active());
  EXPECT_FALSE(automation.AtUpdateStep(9));
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(automation.AtUpdateStep(10));
  const std::vector<std::string> expected = {"down " + std::to_string(SDL_SCANCODE_Z),
                                             "up " + std::to_string(SDL_SCANCODE_UP), "text caf\xC3\xA9 ok"};
  EXPECT_EQ(Queued(), expected);
  automation.AtUpdateStep(11);
  EXPECT_EQ(Queued(), std::vector<std::string>{"down " + std::to_string(SDL_SCANCODE_ESCAPE)});
  EXPECT_TRUE(reports.empty());
}

TEST_F(InputAutomationTest, LinesThatDoNotParseAreReportedAndSkipped) {
  Script(
      "key 44 down\n"
      "-1 key 44 down\n"
      "5\n"
      "5 key 300 down\n"
      "5 key 44 sideways\n"
      "5 key 132 down\n"  // DIK 0x84 has no key
      "5 pad button 0 down\n"
      "5 pad button 99 down\n"
      "5 dance\n");
  App::InputAutomation automation;
  automation.AtUpdateStep(5);
  EXPECT_TRUE(Queued().empty());
  ASSERT_EQ(reports.size(), 9u);
  for (const std::string& report : reports) EXPECT_EQ(report.rfind("vemra: input script: ", 0), 0u) << report;
  EXPECT_NE(reports[6].find("before the device is attached"), std::string::npos) << reports[6];
}

TEST_F(InputAutomationTest, WithoutTheVariableNothingHappens) {
  App::InputAutomation automation;
  EXPECT_FALSE(automation.Active());
  automation.AtUpdateStep(1);
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(InputAutomationTest, PadAttachesPressesAndDetaches) {
  Script(
      "1 pad attach\n"
      "2 pad button 3 down\n"
      "3 pad detach\n");
  App::InputAutomation automation;
  const int before = SDL_NumJoysticks();
  automation.AtUpdateStep(1);
  ASSERT_EQ(SDL_NumJoysticks(), before + 1);
  ASSERT_TRUE(SDL_IsGameController(before));
  SDL_Joystick* pad = SDL_JoystickOpen(before);
  automation.AtUpdateStep(2);
  SDL_JoystickUpdate();
  EXPECT_EQ(SDL_JoystickGetButton(pad, 3), 1);
  SDL_JoystickClose(pad);
  automation.AtUpdateStep(3);
  EXPECT_EQ(SDL_NumJoysticks(), before);
  EXPECT_TRUE(reports.empty());
}

// Two pads and a plain joystick, their sticks, triggers and hat; a device attached at step 0 is there
// at start-up.
TEST_F(InputAutomationTest, DevicesByNumberWithAxesAndHats) {
  Script(
      "0 pad attach\n"
      "1 pad 1 attach\n"
      "1 joy attach\n"
      "2 pad 1 axis 4 32767\n"
      "2 pad axis 0 -32768\n"
      "2 joy hat 0 leftdown\n"
      "2 joy axis 5 1000\n"
      "2 joy button 15 down\n"
      "3 pad 1 detach\n");
  const int before = SDL_NumJoysticks();
  App::InputAutomation automation;
  automation.AttachStartDevices();
  ASSERT_EQ(SDL_NumJoysticks(), before + 1);
  automation.AtUpdateStep(1);
  ASSERT_EQ(SDL_NumJoysticks(), before + 3);
  EXPECT_TRUE(SDL_IsGameController(before + 1));
  EXPECT_FALSE(SDL_IsGameController(before + 2));
  SDL_Joystick* first = SDL_JoystickOpen(before);
  SDL_Joystick* second = SDL_JoystickOpen(before + 1);
  SDL_Joystick* joystick = SDL_JoystickOpen(before + 2);
  EXPECT_EQ(SDL_JoystickNumHats(joystick), 1);
  automation.AtUpdateStep(2);
  SDL_JoystickUpdate();
  EXPECT_EQ(SDL_JoystickGetAxis(first, SDL_CONTROLLER_AXIS_LEFTX), -32768);
  EXPECT_EQ(SDL_JoystickGetAxis(second, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 32767);
  EXPECT_EQ(SDL_JoystickGetHat(joystick, 0), SDL_HAT_LEFTDOWN);
  EXPECT_EQ(SDL_JoystickGetAxis(joystick, 5), 1000);
  EXPECT_EQ(SDL_JoystickGetButton(joystick, 15), 1);
  for (SDL_Joystick* device : {first, second, joystick}) SDL_JoystickClose(device);
  automation.AtUpdateStep(3);
  EXPECT_EQ(SDL_NumJoysticks(), before + 2);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
