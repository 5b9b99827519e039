#include "support/program/game_role.h"

#include <thread>
#include <utility>

namespace App::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kEventPoll = std::chrono::milliseconds(5);

constexpr char kRoleScript[] = "data/script/role.nut";

// Event() opens and closes kRoleEventsFile for each line: the test reads it while the role runs.
constexpr char kRoleBoot[] = R"(function Event(text) {
  local line = text + "\n";
  local out = file("events.txt", "ab");
  foreach (c in line) out.writen(c, 'b');
  out.close();
}
torvan.CompileFile("data/script/role.nut", getroottable());
)";

}  // namespace

GameRole::GameRole(const std::string& script, const std::map<std::string, std::string>& files)
    : eventLines_(folder_.Path() / kRoleEventsFile) {
  std::map<std::string, std::string> packed = files;
  packed["data/script/boot.nut"] = kRoleBoot;
  packed[kRoleScript] = script;
  folder_.WritePackage("vemra.pak", packed);
}

void GameRole::StartHeadless(std::vector<std::string> options, const Environment& environment) {
  options.insert(options.begin(), VEMRA_HEADLESS_PATH);
  options.push_back(folder_.Path().string());
  process_.emplace(folder_.Start(std::move(options), environment));
}

void GameRole::StartProgram(const Environment& environment) {
  process_.emplace(folder_.StartProgram(environment));
}

bool GameRole::ReadEvents() {
  std::vector<std::string> added = eventLines_.ReadNew();
  for (std::string& line : added) events_.push_back(std::move(line));
  return !added.empty();
}

std::optional<std::string> GameRole::WaitForEvent(const std::string& prefix,
                                                  std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    // The process's end is taken before the last read, so lines written just before it are seen.
    const bool ended = !process_ || process_->Poll().has_value();
    ReadEvents();
    for (; passed_ < events_.size(); ++passed_) {
      if (events_[passed_].starts_with(prefix)) return events_[passed_++];
    }
    if (ended || Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kEventPoll);
  }
}

const std::vector<std::string>& GameRole::Events() {
  ReadEvents();
  return events_;
}

std::optional<int> GameRole::WaitForEnd(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  return process_->WaitFor(timeout);
}

int GameRole::Stop(int signal) { return process_ ? process_->Stop(signal) : -1; }

std::string GameRole::Log() const {
  const std::string headless = folder_.ReadFile(kHeadlessLogFile);
  return headless.empty() ? folder_.ReadFile("vemra.log") : headless;
}

}  // namespace App::testing
