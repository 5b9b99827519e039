#include "host/frame/host_root_functions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/frame/game_loop.h"
#include "host_frame_loop/fake_frame_services.h"
#include "support/script_vm.h"

namespace {

using vemra::test::FakeClock;
using vemra::test::FakeDevice;
using vemra::testing::ScriptVm;

class RootFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App::FrameServices services;
    services.clock = &clock;
    services.device = &device;
    services.displayModes = [] {
      return std::vector<App::DisplayModeSize>{
          {1280, 720}, {1920, 1080}, {1280, 720}, {1280, 1024}, {800, 600}};
    };
    services.setWindowText = [this](std::string_view text) { windowTexts.emplace_back(text); };
    loop = std::make_unique<App::GameLoop>(host, std::move(services));
    App::InstallGameLoop(loop.get());
    App::RegisterScriptAPI(Sqrat::RootTable(vm.get()));
  }
  void TearDown() override { App::InstallGameLoop(nullptr); }

  FakeClock clock;
  FakeDevice device{clock};
  App::HostState host;
  std::unique_ptr<App::GameLoop> loop;
  std::vector<std::string> windowTexts;
  ScriptVm vm;
};

TEST_F(RootFunctionsTest, FlagsAndCounters) {
  host.frameCount = 1234;
  host.framesPerSecond = 59;
  EXPECT_EQ(vm.Eval<int>("GetCount()"), 1234);
  EXPECT_EQ(vm.Eval<int>("GetFPS()"), 59);
  EXPECT_EQ(vm.Run("SkipRender()"), "");
  EXPECT_TRUE(host.skipRenderOnce);
  EXPECT_EQ(vm.Run("ExitGame()"), "");
  EXPECT_TRUE(host.quitRequested);
  EXPECT_FALSE(vm.Eval<bool>("isActiveWindow"));
  EXPECT_TRUE(vm.Eval<bool>("WIN32"));
}

TEST_F(RootFunctionsTest, ArgumentCountAndTypeErrors) {
  struct Row {
    const char* call;
    const char* error;
  } rows[] = {
      {"ExitGame(1)", "wrong number of parameters"},
      {"GetFPS(1)", "wrong number of parameters"},
      {"SetWindowMode(0, 0, true, false)", "wrong number of parameters"},
      {"SetWindowMode(0, 0, true, false, false, 0)", "wrong number of parameters"},
      {"SetWindowMode(\"a\", 0, true, false, false)", "wrong type (integer expected, got string)"},
      {"Sleep()", "wrong number of parameters"},
      {"Sleep(\"10\")", "wrong type (integer expected, got string)"},
      {"Sleep(-1)", "Sleep: negative time"},
      {"GetResolution(1280)", "wrong number of parameters"},
      {"SetWindowText()", "wrong number of parameters"},
  };
  for (const Row& row : rows) EXPECT_EQ(vm.Run(row.call), row.error) << row.call;
  EXPECT_FALSE(host.quitRequested);
  EXPECT_TRUE(clock.sleepMsCalls.empty());
}

TEST_F(RootFunctionsTest, SetWindowModeSwitchesOnlyOnAChangeAndAlwaysSetsVsync) {
  host.vsyncEnabled = true;
  device.vsync = true;
  EXPECT_EQ(vm.Run("SetWindowMode(0, 0, true, false, false)"), "");
  EXPECT_EQ(device.fullScreenSwitches, 1);
  EXPECT_TRUE(vm.Eval<bool>("IsFullScreen()"));
  EXPECT_FALSE(host.vsyncEnabled);
  EXPECT_FALSE(device.vsync);

  EXPECT_EQ(vm.Run("SetWindowMode(640, 480, 1, 1, null)"), "");  // any truthy value is a bool
  EXPECT_EQ(device.fullScreenSwitches, 1);
  EXPECT_TRUE(host.vsyncEnabled);
  EXPECT_TRUE(device.vsync);

  EXPECT_EQ(vm.Run("SetWindowMode(0, 0, false, true, false)"), "");
  EXPECT_EQ(device.fullScreenSwitches, 2);
  EXPECT_FALSE(vm.Eval<bool>("IsFullScreen()"));
}

TEST_F(RootFunctionsTest, SleepUsesTheLoopClock) {
  EXPECT_EQ(vm.Run("Sleep(25); Sleep(2.9)"), "");
  EXPECT_EQ(clock.sleepMsCalls, (std::vector<std::uint32_t>{25, 2}));
}

TEST_F(RootFunctionsTest, GetResolutionAppendsEveryModeOfTheWidth) {
  EXPECT_EQ(vm.Run("::modes <- [\"kept\"]; GetResolution(1280, modes);"
                   "::text <- modes[0]; for (local i = 1; i < modes.len(); i++) text += \" \" + modes[i][0] "
                   "+ \"x\" + modes[i][1];"
                   "GetResolution(1280, \"not an array\"); GetResolution(1280, null);"),
            "");
  EXPECT_EQ(vm.Eval<std::string>("text"), "kept 1280x720 1280x720 1280x1024");
}

TEST_F(RootFunctionsTest, SetWindowTextTakesAnyValueInItsStringForm) {
  EXPECT_EQ(vm.Run("SetWindowText(\"Title\"); SetWindowText(42);"), "");
  EXPECT_EQ(windowTexts, (std::vector<std::string>{"Title", "42"}));
}

TEST_F(RootFunctionsTest, WithoutARunningLoopTheFunctionsRaiseAnError) {
  App::InstallGameLoop(nullptr);
  EXPECT_EQ(vm.Run("ExitGame()"), "the game loop is not running");
  EXPECT_FALSE(host.quitRequested);
}

}  // namespace
