#include "effects/runtime/core/logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "effects_runtime/captured_outputs.h"
#include "support/temp_folder.h"

namespace {

using effects_test::Outputs;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's lines after the five of the header.
std::vector<std::string> BodyLines(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 5) return {};
  return {lines.begin() + 5, lines.end()};
}

std::string Stamp(const std::string& line) {
  return std::regex_replace(line, std::regex(R"(\(\d\d:\d\d:\d\d\))"), "(T)");
}

TEST(Logger, OffWritesNothingAnywhere) {
  vemra::testing::TempFolder folder;
  vemra::testing::WorkingFolder here(folder.Path());
  Outputs outputs;
  {
    Ov::sLogger logger("");
    EXPECT_EQ(Ov::sLogger::Instance(), &logger);
    logger.log("a %d", 1);
    logger.warning("b");
    logger.error("c");
    logger.write("d");
    EXPECT_EQ(logger.lineNumber(), 0u);
    EXPECT_EQ(logger.errorCount(), 0u);
  }
  EXPECT_EQ(Ov::sLogger::Instance(), nullptr);
  EXPECT_TRUE(outputs.debug().empty());
  EXPECT_EQ(outputs.standardOutput(), "");
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(Logger, WritesHeaderAndNumberedLinesToAllThreeOutputs) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "effects";
  Outputs outputs;
  {
    Ov::sLogger logger(base.c_str());
    logger.log("first %d", 1);
    logger.warning("100%% sure %s", "%d");
    logger.error("bad");
  }
  const std::string file = ReadFile(base + ".log");
  const std::string rule = "=========================================================\n";
  EXPECT_EQ(file.rfind(rule + "\t" + base + "\nCompiled : ", 0), 0u) << file;
  EXPECT_NE(file.find("\nExecute : "), std::string::npos);

  std::vector<std::string> body = BodyLines(base + ".log");
  for (auto& line : body) line = Stamp(line);
  EXPECT_EQ(body, (std::vector<std::string>{"[ログ #000](T) first 1", "[警告 #001](T) 100% sure %d",
                                            "[エラ- #002](T) bad"}));
  const std::vector<std::string> debug = outputs.debug();
  ASSERT_EQ(debug.size(), 4u);  // the header, then one text a line
  EXPECT_EQ(Stamp(debug[2]), "[警告 #001](T) 100% sure %d\n");
  EXPECT_EQ(outputs.standardOutput(), file);
}

TEST(Logger, OnlyTheFirstThreeErrorsAreWritten) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "errors";
  Outputs outputs;
  Ov::sLogger logger(base.c_str());
  for (int i = 0; i < 5; ++i) logger.error("error %d", i);
  logger.log("after");
  EXPECT_EQ(logger.errorCount(), 5u);
  EXPECT_EQ(logger.lineNumber(), 4u);
  std::vector<std::string> body = BodyLines(base + ".log");
  for (auto& line : body) line = Stamp(line);
  EXPECT_EQ(body, (std::vector<std::string>{"[エラ- #000](T) error 0", "[エラ- #001](T) error 1",
                                            "[エラ- #002](T) error 2", "[ログ #003](T) after"}));
}

TEST(Logger, LongMessagesAreCutAt511) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "long";
  Outputs outputs;
  Ov::sLogger logger(base.c_str());
  logger.log("%s", std::string(600, 'x').c_str());
  logger.write("%s", std::string(600, 'y').c_str());
  const std::vector<std::string> debug = outputs.debug();
  ASSERT_EQ(debug.size(), 3u);
  EXPECT_EQ(debug[1].size(), 511u);
  EXPECT_EQ(Stamp(debug[1]).rfind("[ログ #000](T) xxx", 0), 0u);
  EXPECT_EQ(debug[2], std::string(511, 'y'));
}

TEST(Logger, FileThatCannotBeMadeLeavesTheOtherOutputs) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "missing/effects";
  Outputs outputs;
  Ov::sLogger logger(base.c_str());
  logger.log("still here");
  const std::vector<std::string> debug = outputs.debug();
  ASSERT_EQ(debug.size(), 3u);
  EXPECT_EQ(debug[0], "ログファイルが作成できませんでした");
  EXPECT_EQ(Stamp(debug[1]), "[ログ #000](T) still here\n");
  EXPECT_EQ(debug[2], "ログファイルが開けません");
  EXPECT_EQ(Stamp(outputs.standardOutput()), "[ログ #000](T) still here\n");
}

TEST(Logger, LinesFromSeveralThreadsGetOneNumberEach) {
  vemra::testing::TempFolder folder;
  const std::string base = folder / "threads";
  Outputs outputs;
  Ov::sLogger logger(base.c_str());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 25; ++i) logger.log("thread %d line %d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> numbers;
  for (const std::string& line : BodyLines(base + ".log")) numbers.insert(line.substr(0, line.find(']')));
  EXPECT_EQ(numbers.size(), 100u);
  EXPECT_EQ(*numbers.begin(), "[ログ #000");
  EXPECT_EQ(*numbers.rbegin(), "[ログ #099");
}

}  // namespace
