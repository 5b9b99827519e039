#include "support/program/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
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
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool Dropped(const std::string& entry) {
  for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "VEMRA_"}) {
    if (entry.rfind(name, 0) == 0) return true;
  }
  return false;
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

ProgramResult GameFolder::Run(const std::map<std::string, std::string>& environment) const {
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
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string program = (folder_ / "vemra").string();
  const std::string errorPath = root_ / "stderr.txt";
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The program changes to its own folder; start it elsewhere to show that it does.
  posix_spawn_file_actions_addchdir_np(&actions, root_.Path().c_str());
  pid_t pid = 0;
  const int spawnError = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramResult result;
  if (spawnError != 0) return result;

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  result.finished = true;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  std::ifstream errors(errorPath, std::ios::binary);
  std::ostringstream text;
  text << errors.rdbuf();
  result.standardError = text.str();
  return result;
}

std::string GameFolder::ReadFile(const std::string& relativePath) const {
  std::ifstream in(folder_ / relativePath, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace App::testing
