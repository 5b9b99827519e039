#include "platform/services/open_with_desktop.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/services/debug_output.h"
#include "platform/services/detached_process.h"
#include "support/temp_folder.h"

namespace vemra::platform {
namespace {

// Shell syntax of every kind; it must reach the program byte for byte.
const std::string kHostileTarget =
    "https://example.com/a b?x=1&y=$(touch pwned);`id`|cat>*.txt 'q' \"d\" \\ ~ #";

// Polls until condition holds or five seconds pass; returns the last result.
template <typename Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool Reaped(pid_t child) { return kill(child, 0) != 0 && errno == ESRCH; }  // a zombie still answers kill

TEST(OpenWithDesktop, HandsTheTargetToXdgOpenUntouched) {
  for (const bool spawnResult : {true, false}) {
    std::vector<std::vector<std::string>> calls;
    const ProgramSpawner spawner = [&](const std::vector<std::string>& arguments) {
      calls.push_back(arguments);
      return spawnResult;
    };
    EXPECT_EQ(OpenWithDesktop(kHostileTarget, spawner), spawnResult);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", kHostileTarget}));
  }
}

TEST(OpenWithDesktop, EmptyTargetIsRefused) {
  bool called = false;
  EXPECT_FALSE(OpenWithDesktop("", [&](const std::vector<std::string>&) { return called = true; }));
  EXPECT_FALSE(called);
}

TEST(DetachedProcess, ArgumentsArriveVerbatimAndTheChildIsReaped) {
  vemra::testing::TempFolder folder;
  const auto output = folder.Path() / "argument";
  const auto child =
      SpawnDetached({"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", kHostileTarget, output.string()});
  ASSERT_TRUE(child.has_value());
  ASSERT_TRUE(WaitFor([&] { return Reaped(*child); })) << "child left unreaped";
  std::ifstream stream(output, std::ios::binary);
  std::stringstream written;
  written << stream.rdbuf();
  EXPECT_EQ(written.str(), kHostileTarget);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "pwned"));
}

TEST(DetachedProcess, FailuresAreReported) {
  EXPECT_FALSE(SpawnDetached({}).has_value());
  EXPECT_FALSE(SpawnDetached({"vemra-no-such-program-exists"}).has_value());

  std::mutex mutex;
  std::string reported;
  InstallDebugOutputSink([&](std::string_view text) {
    std::lock_guard lock(mutex);
    reported += text;
  });
  const auto child = SpawnDetached({"sh", "-c", "exit 3"});
  ASSERT_TRUE(child.has_value());
  const bool seen = WaitFor([&] {
    std::lock_guard lock(mutex);
    return !reported.empty();
  });
  RemoveDebugOutputSink();
  EXPECT_TRUE(seen);
  EXPECT_EQ(reported, "sh exited with code 3\n");
}

}  // namespace
}  // namespace vemra::platform
