// The engine's own threads (the game thread and the three workers) each hold an alternate signal
// stack, so a runaway recursion on any of them still leaves a record naming that thread.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/crash/crash_reporter.h"
#include "host/threads/engine_signals.h"
#include "host/frame/game_loop.h"
#include "host/frame/host_state.h"
#include "host/threads/worker_threads.h"
#include "host_crash/crash_record_parser.h"
#include "support/temp_folder.h"

namespace {

volatile bool g_keepRecursing = true;

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] int OverflowTheStack(int depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  if (!g_keepRecursing) return 0;
  return OverflowTheStack(depth + 1) + frame[0];
}

void Overflow() { OverflowTheStack(0); }

// Each start leaves the overflow to one engine thread; the calling (main) thread then waits.
void StartGameThreadThatOverflows() {
  static App::HostState host;
  App::FrameServices services;
  services.hooks.layoutUpdate = Overflow;
  static App::GameLoop loop(host, std::move(services));
  App::InstallGameLoop(&loop);
  std::thread(App::GameThreadMain).detach();
}

void StartTickWorkerThatOverflows() {
  Brel::ConnectTickJob(Overflow, true);
  Brel::InitializeWorkerThreads({});
}

void StartJobWorkerThatOverflows() {
  Brel::PostJob(Overflow);
  Brel::InitializeWorkerThreads({});
}

void StartAuxWorkerThatOverflows() {
  Brel::ConnectOneShot(Brel::AuxJobSignal, Overflow);
  Brel::InitializeWorkerThreads({});
}

struct ThreadCase {
  const char* name;
  void (*start)();
};

const ThreadCase kThreadCases[] = {
    {"game thread", StartGameThreadThatOverflows},
    {"tick worker", StartTickWorkerThatOverflows},
    {"job worker", StartJobWorkerThatOverflows},
    {"aux worker", StartAuxWorkerThatOverflows},
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EngineThreadOverflowTest, EachEngineThreadsOverflowIsRecordedForThatThread) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const ThreadCase& c : kThreadCases) {
    SCOPED_TRACE(c.name);
    const vemra::testing::TempFolder folder;
    const Brel::CrashReportPaths paths{folder / "game.log", folder / "game.crash.bmp"};
    // The child names its main thread in the command line, so the record can be checked against it.
    // Should the overflow never come, the child ends on its own and the exit check fails.
    EXPECT_EXIT(
        {
          Brel::ArmCrashReporter(std::to_string(gettid()), paths);
          c.start();
          std::this_thread::sleep_for(std::chrono::seconds(20));
          std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const crash_test::ParsedLog log = crash_test::ParseCrashLog(ReadFile(paths.log));
    ASSERT_EQ(log.error, "");
    ASSERT_EQ(log.records.size(), 1u);
    const crash_test::CrashRecord& r = log.records[0];
    EXPECT_NE(r.thread, std::stoull(r.commandLine));
    ASSERT_TRUE(r.symbol.has_value());
    EXPECT_NE(r.symbol->name.find("OverflowTheStack"), std::string::npos);
  }
}

}  // namespace
