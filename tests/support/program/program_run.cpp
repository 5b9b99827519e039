#include "support/program/program_run.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "key_pair.h"
#include "package_builder.h"

extern char** environ;

namespace App::testing {

namespace {

namespace fs = std::filesystem;

// Only a guard against a hung program: a sanitizer build of the demo on a loaded machine has needed
// more than 90 s. ctest ends a test at 120 s.
constexpr auto kRunLimit = std::chrono::seconds(110);
constexpr char kOutputName[] = "stdout.txt";
constexpr char kErrorName[] = "stderr.txt";

bool Dropped(const std::string& entry) {
  for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "VEMRA_"}) {
    if (entry.rfind(name, 0) == 0) return true;
  }
  return false;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

GameFolder::GameFolder() {
  folder_ = root_.Path() / "game";
  runtime_ = root_.Path() / "run";
  fs::create_directory(folder_);
  fs::create_directory(runtime_);
  fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
  std::error_code linkError;
  fs::create_hard_link(VEMRA_PROGRAM_PATH, folder_ / "vemra", linkError);
  if (linkError) fs::copy_file(VEMRA_PROGRAM_PATH, folder_ / "vemra");
}

void GameFolder::WritePackage(const std::string& packageName,
                              const std::map<std::string, std::string>& files) const {
  const auto keyText = vemra::pak::ReadTextFile(VEMRA_DEMO_KEY_PATH);
  if (!keyText) throw std::runtime_error("cannot read the demo key");
  const auto key = vemra::pak::ParsePrivateKey(*keyText);
  if (!key) throw std::runtime_error("cannot parse the demo key");
  std::vector<vemra::pak::SourceFile> sources;
  for (const auto& [name, content] : files) sources.push_back({name, {content.begin(), content.end()}});
  const auto image = vemra::pak::BuildPackage(sources, *key, vemra::pak::SeededRandom(7), {true, 1});
  if (!vemra::pak::WriteFile((folder_ / packageName).string(), image))
    throw std::runtime_error("cannot write");
}

vemra::testing::ChildProcess GameFolder::Start(std::vector<std::string> arguments,
                                               const Environment& environment) const {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Dropped(*entry)) entries.emplace_back(*entry);
  }
  entries.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
  // The sanitizer build's program reports leaks at exit; the drivers' own are not ours.
  if (std::getenv("LSAN_OPTIONS") == nullptr) {
    entries.push_back(std::string("LSAN_OPTIONS=suppressions=") + VEMRA_LSAN_SUPPRESSIONS +
                      ":print_suppressions=0");
  }
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  vemra::testing::ProcessOptions options;
  options.environment = std::move(entries);
  // The program changes to its own folder; start it elsewhere to show that it does.
  options.workingFolder = root_.Path();
  options.standardOutput = root_.Path() / kOutputName;
  options.standardError = root_.Path() / kErrorName;
  return vemra::testing::ChildProcess(std::move(arguments), options);
}

vemra::testing::ChildProcess GameFolder::StartProgram(const Environment& environment) const {
  return Start({(folder_ / "vemra").string()}, environment);
}

ProgramResult GameFolder::Run(const Environment& environment) const {
  vemra::testing::ChildProcess program = StartProgram(environment);
  ProgramResult result;
  if (!program.Started()) return result;
  // Killed when it goes, if it has not ended by then.
  const std::optional<int> status = program.WaitFor(kRunLimit);
  if (!status) return result;
  result.finished = true;
  result.exitCode = *status;
  result.standardError = StandardError();
  return result;
}

std::string GameFolder::StandardOutput() const { return ReadWhole(root_.Path() / kOutputName); }

std::string GameFolder::StandardError() const { return ReadWhole(root_.Path() / kErrorName); }

std::string GameFolder::ReadFile(const std::string& relativePath) const {
  return ReadWhole(folder_ / relativePath);
}

}  // namespace App::testing
