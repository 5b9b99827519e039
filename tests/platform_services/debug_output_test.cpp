#include "platform/services/debug_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace vemra::platform {
namespace {

TEST(DebugOutput, SinkReceivesEveryWriteWholeFromManyThreads) {
  std::vector<std::string> captured;  // guarded by the channel's own serialisation
  InstallDebugOutputSink([&](std::string_view text) { captured.emplace_back(text); });
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesEach; ++i) {
        WriteDebugOutput("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  RemoveDebugOutputSink();

  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesEach; ++i)
      expected.push_back("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
  }
  std::sort(captured.begin(), captured.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(captured, expected);
}

TEST(DebugOutput, GoesToStderrAsGivenWithoutASink) {
  int sinkCalls = 0;
  InstallDebugOutputSink([&](std::string_view) { ++sinkCalls; });
  RemoveDebugOutputSink();
  ::testing::internal::CaptureStderr();
  WriteDebugOutput("no newline added");
  WriteDebugOutput(std::string_view("\x82\xA0 kept\n", 8));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no newline added\x82\xA0 kept\n");
  EXPECT_EQ(sinkCalls, 0);
}

}  // namespace
}  // namespace vemra::platform
