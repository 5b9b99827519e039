#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app_startup/recording_steps.h"
#include "host/frame/app.h"

namespace App::testing {
namespace {

using Calls = std::vector<std::string>;

const Calls kChecks = {"ArmCrashReporter", "AcquireSingleInstance", "InstallationRequired",
                       "ChangeToExecutableFolder"};

const Calls kInitialize = {"PrepareMainThread",       "ReadRefreshRate",         "InitializeScratchBlocks",
                           "StartWorkerThreads",      "CreateGraphics vsync=on", "CreateGraphicsResources",
                           "InitializeInput",         "InitializeSound",         "CreateScriptMachine",
                           "RegisterRootScriptAPI",   "SetUpLayoutGraphics",     "CreateLayoutSquirrelAPI",
                           "CreateLayoutEnvironment", "CreateTorvanTable",       "InstallCoreScriptAPI",
                           "InitializeGraphicsAPI",   "RegisterInputAPI",        "RegisterSoundAPI",
                           "RegisterAnimationAPI",    "RegisterIMEAPI",          "CreateEffectTable",
                           "InitEffectAPI",           "LoadEffectTextures",      "RegisterNetworkAPI",
                           "RunBootScript",           "StartGameThread",         "ReleaseStartupReferences"};

const Calls kShutdown = {
    "JoinGameThread",        "ReleaseLayoutDocuments", "FinalizeIME",        "ShutdownScriptCallbacks",
    "FinalizeGraphicsAPI",   "CloseScriptMachine",     "TerminateEffectAPI", "ReleaseLayoutPlugins",
    "FreeLayoutSquirrelAPI", "FinalizeInput",          "StopSound",          "ReleaseGraphics",
    "StopWorkerThreads",     "FreeScratchBlocks"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHostState(); }
  void TearDown() override { ResetHostState(); }
};

TEST_F(StartupTest, FullRunBringsUpRunsAndTearsDownInOrder) {
  RecordingSteps steps;
  EXPECT_EQ(WinMain(steps), 0);
  const Calls expected = Join({kChecks,
                               {"AddPackage vemra.pak", "AddPackage vemrab.pak", "PublishPackages",
                                "CreateMainWindow 1280x720 vemra Ossilane"},
                               kInitialize,
                               {"RunMessageLoop"},
                               kShutdown,
                               {"ClosePackages"}});
  EXPECT_EQ(steps.calls, expected);
  EXPECT_TRUE(steps.scriptsReadyAtBoot);
  EXPECT_TRUE(steps.quitRequestedAtJoin);
  EXPECT_TRUE(steps.shownMessage.empty());
  EXPECT_EQ(State().backBufferWidth, 1280);
  EXPECT_EQ(State().backBufferHeight, 720);
}

struct ExitCase {
  const char* name;
  std::function<void(RecordingSteps&)> arrange;
  Calls expectedCalls;
  std::string expectedMessage;
  int expectedExitCode;
};

TEST_F(StartupTest, EarlyExitsStopWhereTheyShould) {
  const Calls fromPackages = Join({kChecks, {"AddPackage vemra.pak"}});
  const std::vector<ExitCase> cases = {
      {"second instance",
       [](RecordingSteps& s) { s.instance = InstanceCheck::AlreadyRunning; },
       {"ArmCrashReporter", "AcquireSingleInstance", "ShowErrorMessage"},
       "Error|ゲームが既に起動しています。",
       0},
      {"installation required",
       [](RecordingSteps& s) { s.installationRequired = true; },
       {"ArmCrashReporter", "AcquireSingleInstance", "InstallationRequired", "ShowErrorMessage"},
       std::string("HDDから起動して下さい|") + kInstallText,
       0},
      {"missing main package", [](RecordingSteps& s) { s.mainPackageOpens = false; },
       Join({fromPackages, {std::string("WriteDebugLine ") + kMissingMainPackageLine, "ClosePackages"}}), "",
       kExitCannotStart},
      {"window refused", [](RecordingSteps& s) { s.windowOpens = false; },
       Join({fromPackages,
             {"AddPackage vemrab.pak", "PublishPackages", "CreateMainWindow 1280x720 vemra Ossilane",
              "ClosePackages"}}),
       "", kExitCannotStart},
      // Without its memory nothing could run: end before any thread starts, freeing what was reserved.
      {"memory missing", [](RecordingSteps& s) { s.scratchReady = false; },
       Join({fromPackages,
             {"AddPackage vemrab.pak", "PublishPackages", "CreateMainWindow 1280x720 vemra Ossilane",
              "PrepareMainThread", "ReadRefreshRate", "InitializeScratchBlocks", "FreeScratchBlocks",
              "ClosePackages"}}),
       "", kExitCannotStart},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetHostState();
    RecordingSteps steps;
    c.arrange(steps);
    EXPECT_EQ(WinMain(steps), c.expectedExitCode);
    EXPECT_EQ(steps.calls, c.expectedCalls);
    EXPECT_EQ(steps.shownMessage, c.expectedMessage);
    EXPECT_FALSE(State().scriptsReady);
  }
}

TEST_F(StartupTest, StartsWhenTheOptionalPackageOrTheInstanceGuardIsMissing) {
  RecordingSteps steps;
  steps.optionalPackageOpens = false;
  steps.instance = InstanceCheck::Unknown;
  EXPECT_EQ(WinMain(steps), 0);
  EXPECT_EQ(steps.calls.back(), "ClosePackages");
  EXPECT_NE(std::find(steps.calls.begin(), steps.calls.end(), "RunMessageLoop"), steps.calls.end());
  EXPECT_TRUE(steps.shownMessage.empty());
}

TEST_F(StartupTest, GraphicsFailureSkipsOnlyItsResources) {
  RecordingSteps steps;
  steps.graphicsOpens = false;
  Initialize(steps);
  Calls expected = kInitialize;
  expected.erase(std::find(expected.begin(), expected.end(), "CreateGraphicsResources"));
  EXPECT_EQ(steps.calls, expected);
}

TEST_F(StartupTest, VerticalSyncStartsOnOnlyNearSixtyHertz) {
  const std::vector<std::pair<int, bool>> cases = {{0, false}, {58, false}, {59, true},  {60, true},
                                                   {61, true}, {62, false}, {75, false}, {144, false}};
  for (const auto& [hertz, on] : cases) {
    SCOPED_TRACE(hertz);
    ResetHostState();
    RecordingSteps steps;
    steps.refreshRate = hertz;
    Initialize(steps);
    EXPECT_EQ(State().vsyncEnabled.load(), on);
    const std::string created = std::string("CreateGraphics vsync=") + (on ? "on" : "off");
    EXPECT_NE(std::find(steps.calls.begin(), steps.calls.end(), created), steps.calls.end());
  }
}

}  // namespace
}  // namespace App::testing
