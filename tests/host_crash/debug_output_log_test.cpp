#include "host/crash/debug_output_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/services/debug_output.h"

namespace {

TEST(DebugOutputLogTest, TextIsAppendedAsItArrives) {
  const std::filesystem::path log = std::filesystem::path(::testing::TempDir()) / "debug_output_log_test.log";
  std::ofstream(log) << "[earlier record]\n";
  ASSERT_TRUE(Brel::SendDebugOutputToLog(log.string()));
  vemra::platform::WriteDebugOutput("Allocator: ");
  vemra::platform::WriteDebugOutput(std::string_view("with\0zero\n", 10));
  vemra::platform::RemoveDebugOutputSink();
  vemra::platform::WriteDebugOutput("to stderr, not the log\n");

  std::ifstream in(log, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, std::string("[earlier record]\nAllocator: with\0zero\n", 38));
  std::filesystem::remove(log);
}

TEST(DebugOutputLogTest, UnopenableLogLeavesTheChannelAlone) {
  std::string reached;
  vemra::platform::InstallDebugOutputSink([&](std::string_view text) { reached.append(text); });
  EXPECT_FALSE(Brel::SendDebugOutputToLog("/nonexistent-folder/for/sure/x.log"));
  vemra::platform::WriteDebugOutput("still here\n");
  vemra::platform::RemoveDebugOutputSink();
  EXPECT_EQ(reached, "still here\n");
}

}  // namespace
