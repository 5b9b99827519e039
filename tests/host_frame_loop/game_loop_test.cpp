#include "host/frame/game_loop.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/threads/engine_signals.h"
#include "host/memory/frame_allocator.h"
#include "platform/services/debug_output.h"
#include "host_frame_loop/fake_frame_services.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;
using vemra::test::FakeClock;
using vemra::test::FakeDevice;

class GameLoopTest : public ::testing::Test {
 protected:
  explicit GameLoopTest(std::uint32_t tickOffset = 0) : clock(tickOffset), device(clock) {}

  App::GameLoop& Loop() {
    if (!loop) {
      App::FrameServices services;
      services.clock = &clock;
      services.device = &device;
      services.refreshRateHz = [this] {
        checkTicks.push_back(clock.TickMs());
        checkPasses.push_back(host.frameCount);
        return device.monitorHz;
      };
      services.hooks.drawMainList = [this] { clock.Spend(work); };
      services.requestWindowClose = [this] { ++closeRequests; };
      loop = std::make_unique<App::GameLoop>(host, std::move(services));
    }
    return *loop;
  }
  void RunFor(std::chrono::nanoseconds span) {
    while (clock.Elapsed() < span) Loop().RunPass();
  }

  FakeClock clock;
  FakeDevice device;
  App::HostState host;
  std::unique_ptr<App::GameLoop> loop;
  std::chrono::nanoseconds work = 2ms;    // time the drawing of one frame takes
  std::vector<std::uint32_t> checkTicks;  // tick of each per-second check
  std::vector<int> checkPasses;           // update steps done before each check
  int closeRequests = 0;
};

// ---- pacing scenarios, the whole loop over the simulated clock -----------------------------------

struct PacingScenario {
  const char* name;
  bool vsync;
  int monitorHz;
  std::chrono::nanoseconds work;
  std::chrono::seconds run;
  std::uint32_t tickOffset;
  bool loopSleeps;                     // every pass sleeps by itself, or none does
  std::optional<microseconds> period;  // exact final period; else 33 us per check
  int fpsLow, fpsHigh;                 // the last published rate
};

void PrintTo(const PacingScenario& scenario, std::ostream* out) { *out << scenario.name; }

class PacingScenarioTest : public GameLoopTest, public ::testing::WithParamInterface<PacingScenario> {
 protected:
  PacingScenarioTest() : GameLoopTest(GetParam().tickOffset) {}
};

TEST_P(PacingScenarioTest, PacesAsTheRulesSay) {
  const PacingScenario& s = GetParam();
  host.vsyncEnabled = s.vsync;
  device.vsync = s.vsync;
  device.monitorHz = s.monitorHz;
  work = s.work;
  RunFor(s.run);

  const App::FramePacer& pacer = Loop().Pacer();
  EXPECT_EQ(clock.sleepUntilCalls, s.loopSleeps ? host.frameCount.load() : 0);
  const int checks = static_cast<int>(checkTicks.size());
  const microseconds expected =
      s.period.value_or(std::max(App::FramePacer::kInitialPeriod - checks * App::FramePacer::kShortening,
                                 App::FramePacer::kPeriodFloor));
  EXPECT_EQ(pacer.Period(), expected);
  EXPECT_GE(host.framesPerSecond, s.fpsLow);
  EXPECT_LE(host.framesPerSecond, s.fpsHigh);
  // One check a second, wherever the tick wraps.
  ASSERT_GE(checks, static_cast<int>(s.run.count()) - 1);
  for (std::size_t i = 1; i < checkTicks.size(); ++i) {
    const std::uint32_t gap = checkTicks[i] - checkTicks[i - 1];
    EXPECT_GE(gap, 980u) << "check " << i;
    EXPECT_LE(gap, 1030u) << "check " << i;
  }
}

const PacingScenario kPacingScenarios[] = {
    // Present holds every pass, also in the first second before any reading: no own sleep.
    {"Vsync60Hz", true, 60, 2ms, 5s, 0, false, microseconds(16666), 59, 61},
    // Flag off on a fast monitor: the loop sleeps to the period. The first check always shortens (no
    // earlier second to compare with); the 60-frame second it then counts stops the shortening.
    {"NoVsync144Hz", false, 144, 2ms, 5s, 0, true, microseconds(16633), 59, 61},
    // Passes longer than the period: never 60 frames, so every check shortens, down to the floor.
    {"SlowFrames", false, 144, 20ms, 10s, 0, true, std::nullopt, 49, 50},
    {"SlowFramesReachTheFloor", false, 144, 20ms, 70s, 0, true, App::FramePacer::kPeriodFloor, 49, 50},
    {"TickWrapsMidRun", false, 144, 2ms, 6s, 0xFFFFFFFFu - 2500u, true, microseconds(16633), 59, 61},
    {"TickWrapsRightAfterStart", false, 144, 2ms, 4s, 0xFFFFFFFFu - 500u, true, microseconds(16633), 59, 61},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, PacingScenarioTest, ::testing::ValuesIn(kPacingScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameLoopTest, VsyncFlagOnAWrongRateMonitorLetsTheLoopSleepFromTheFirstReading) {
  host.vsyncEnabled = true;
  device.vsync = true;
  device.monitorHz = 75;
  RunFor(4s);
  ASSERT_FALSE(checkPasses.empty());
  EXPECT_GT(checkPasses.front(), 0);  // the first second ran without a reading and without own sleeps
  EXPECT_EQ(clock.sleepUntilCalls, host.frameCount - checkPasses.front());
  EXPECT_FALSE(Loop().Pacer().VsyncHeld());
}

TEST_F(GameLoopTest, AfterAStallEachPassRunsACheckUntilTheMarkCatchesUp) {
  RunFor(2500ms);
  bool stalled = false;
  loop->Services().hooks.drawMainList = [&] {
    if (!stalled) clock.Spend(3300ms);
    stalled = true;
  };
  const std::size_t checksBefore = checkPasses.size();
  const int stallPass = host.frameCount + 1;
  for (int i = 0; i < 6; ++i) loop->RunPass();
  // The mark was three seconds behind: the three passes after the stall each ran a check, then none.
  ASSERT_EQ(checkPasses.size(), checksBefore + 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(checkPasses[checksBefore + k], stallPass + k);
  EXPECT_EQ(host.framesPerSecond, 1);  // the catching-up checks publish the one frame between them
}

// ---- one pass ------------------------------------------------------------------------------------

TEST_F(GameLoopTest, SkipRenderPausesEightMillisecondsInsteadOfRenderingOnce) {
  host.skipRenderOnce = true;
  Loop().RunPass();
  EXPECT_EQ(clock.sleepMsCalls, std::vector<std::uint32_t>{8});
  EXPECT_TRUE(device.calls.empty());
  EXPECT_EQ(loop->Pacer().FramesThisSecond(), 0);
  EXPECT_FALSE(host.skipRenderOnce);
  loop->RunPass();
  EXPECT_EQ(loop->Pacer().FramesThisSecond(), 1);
  EXPECT_EQ(host.frameCount, 2);  // the update step ran both times
}

TEST_F(GameLoopTest, PresentFailuresAndTheirSixteenMillisecondPause) {
  struct Row {
    bool presentOk, vsync;
    std::vector<std::uint32_t> pauses;
  } rows[] = {
      {false, true, {16}},  // an occluded window must not spin; the frame still counts
      {false, false, {}},
      {true, true, {}},
  };
  for (const Row& row : rows) {
    loop.reset();
    clock.sleepMsCalls.clear();
    device.presentSucceeds = row.presentOk;
    host.vsyncEnabled = row.vsync;
    EXPECT_TRUE(Loop().Render());
    EXPECT_EQ(clock.sleepMsCalls, row.pauses) << row.presentOk << row.vsync;
  }
}

TEST_F(GameLoopTest, RenderRunsItsStepsInOrder) {
  std::vector<std::string>& log = device.calls;
  App::FrameHooks& hooks = Loop().Services().hooks;
  hooks.layoutPreRender = [&] { log.push_back("layout pre-render"); };
  hooks.drawMainList = [&] { log.push_back("main list"); };
  hooks.layoutRender = [&](int x, int y) {
    log.push_back("layout " + std::to_string(x) + "," + std::to_string(y));
  };
  hooks.drawFrontList = [&] { log.push_back("front list"); };
  EXPECT_TRUE(loop->Render());
  EXPECT_EQ(log, (std::vector<std::string>{"layout pre-render", "BeginFrame", "Clear 0", "main list",
                                           "layout 0,0", "front list", "Present"}));
}

TEST_F(GameLoopTest, FullScreenBarsCoverOnlyABackBufferLargerThanTheGameArea) {
  host.gameWidth = 1280;
  host.gameHeight = 720;
  host.backBufferWidth = 1280;
  host.backBufferHeight = 720;
  device.windowed = false;
  Loop().Render();
  EXPECT_TRUE(device.bars.empty());  // the sizes are copies of each other: no bar

  host.backBufferWidth = 1920;
  device.windowed = true;
  loop->Render();
  EXPECT_TRUE(device.bars.empty());  // windowed: no bar

  device.windowed = false;
  loop->Render();
  EXPECT_EQ(device.bars, (std::vector<App::BarRect>{{0, 0, 320, 720}, {1600, 0, 1920, 720}}));
}

TEST_F(GameLoopTest, UpdateRewindsTheFrameBlockFiresTheSignalAndCounts) {
  ASSERT_TRUE(Brel::FrameAllocator::Initialize(4096));
  ASSERT_NE(Brel::FrameAllocator::Allocate(100), nullptr);
  std::vector<std::string> log;
  Loop().Services().hooks.layoutUpdate = [&] { log.push_back("layout update"); };
  const Brel::SignalConnection slot = Brel::ConnectPersistent(Torvan::UpdateSignal, [&] {
    log.push_back(Brel::FrameAllocator::Cursor() == Brel::FrameAllocator::Base() ? "signal after rewind"
                                                                                 : "signal");
  });
  loop->Update();
  loop->Update();
  slot.disconnect();
  Brel::FrameAllocator::Finalize();
  EXPECT_EQ(log, (std::vector<std::string>{"signal after rewind", "layout update", "signal after rewind",
                                           "layout update"}));
  EXPECT_EQ(host.frameCount, 2);
}

TEST_F(GameLoopTest, NoDeviceDrawsNothingAndStillPaces) {
  App::FrameServices services;
  services.clock = &clock;
  App::GameLoop noDevice(host, std::move(services));
  // The pause stands in for the missing Present, which would have waited for the vertical blank.
  host.vsyncEnabled = true;
  EXPECT_FALSE(noDevice.Render());
  EXPECT_EQ(clock.sleepMsCalls, std::vector<std::uint32_t>{16});
  host.vsyncEnabled = false;
  EXPECT_FALSE(noDevice.Render());
  EXPECT_EQ(clock.sleepMsCalls, std::vector<std::uint32_t>{16});
}

TEST_F(GameLoopTest, AThrowingStepIsReportedAndThePassStillPaces) {
  std::vector<std::string> lines;
  vemra::platform::InstallDebugOutputSink([&](std::string_view text) { lines.emplace_back(text); });
  Loop().Services().hooks.layoutUpdate = [] { throw std::runtime_error("update broke"); };
  loop->Services().hooks.drawFrontList = [] { throw 7; };
  loop->RunPass();
  vemra::platform::RemoveDebugOutputSink();
  EXPECT_EQ(lines,
            (std::vector<std::string>{"update step: update broke\n", "render step: unknown exception\n"}));
  EXPECT_EQ(clock.sleepUntilCalls, 1);
  EXPECT_EQ(loop->Pacer().FramesThisSecond(), 0);  // the frame was never presented
}

// ---- the loop's end ------------------------------------------------------------------------------

TEST_F(GameLoopTest, QuitFinishesThePassThenRestoresFloatingPointAndClosesTheWindow) {
  Loop().Services().hooks.layoutUpdate = [&] {
    if (host.frameCount == 2) host.quitRequested = true;  // during the third update step
  };
  std::fesetround(FE_UPWARD);
  loop->Run();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(host.frameCount, 3);
  int presents = 0;
  for (const std::string& call : device.calls) presents += call == "Present";
  EXPECT_EQ(presents, 3);  // the pass that saw the flag was rendered to its end
  EXPECT_EQ(closeRequests, 1);
}

TEST_F(GameLoopTest, QuitBeforeTheFirstPassRunsNone) {
  host.quitRequested = true;
  Loop().Run();
  EXPECT_EQ(host.frameCount, 0);
  EXPECT_EQ(closeRequests, 1);
}

TEST_F(GameLoopTest, GameThreadRunsTheInstalledLoopUntilAnotherThreadQuits) {
  App::InstallGameLoop(&Loop());
  std::thread game(App::GameThreadMain);
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (host.frameCount < 5 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
  host.quitRequested = true;
  game.join();
  App::InstallGameLoop(nullptr);
  EXPECT_GE(host.frameCount, 5);
  EXPECT_EQ(closeRequests, 1);
}

}  // namespace
