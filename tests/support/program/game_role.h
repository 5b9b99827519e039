#pragma once
// One role of a test that runs several processes: a throw-away game folder whose script runs in
// vemra-headless (or in the game program itself) and reports what happens to it as event lines, which
// the test waits for. The role's process is the role's own: it is ended, if it still runs, when the role
// goes, and nothing else is.
//
// The role's script is packed as data/script/role.nut (its error lines keep their numbers) with the
// files given, and run by a boot script that first defines, in the root table,
//   Event(text)   appends `text` and a line end to events.txt in the game folder.
// Settings reach the script through the environment (getenv), ports for instance. A server and a
// client through the impairment proxy (net_impair_process.h):
//
//   const std::uint16_t port = FreeUdpPort();
//   GameRole server(kServerScript), client(kClientScript);
//   server.StartHeadless({}, {{"ROLE_PORT", std::to_string(port)}});
//   ASSERT_TRUE(server.WaitForEvent("listening"));
//   NetImpairProcess proxy(port, {"--loss", "0.1", "--reorder", "0.2"});
//   client.StartHeadless({}, {{"ROLE_SERVER_PORT", std::to_string(proxy.ListenPort())}});
//   ASSERT_TRUE(client.WaitForEvent("joined"));
//   ASSERT_TRUE(server.WaitForEvent("child joined"));
#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/program/appended_lines.h"
#include "support/program/program_run.h"

namespace App::testing {

// Only a guard against a hung role, as long as the game program's own runs are given: under the
// sanitizer build on a loaded machine the program has needed more than 20 s to start. A passing test
// waits far less.
inline constexpr std::chrono::milliseconds kRoleWait = std::chrono::seconds(90);

inline constexpr char kRoleEventsFile[] = "events.txt";
inline constexpr char kHeadlessLogFile[] = "vemra-headless.log";

class GameRole {
 public:
  explicit GameRole(const std::string& script, const std::map<std::string, std::string>& files = {});
  GameRole(const GameRole&) = delete;
  GameRole& operator=(const GameRole&) = delete;

  // vemra-headless on the folder, `options` (--frames N, --input-seed S) before it. Whatever the role ran
  // before must have ended.
  void StartHeadless(std::vector<std::string> options = {}, const Environment& environment = {});
  // The game program itself, from the folder.
  void StartProgram(const Environment& environment = {});
  bool Started() const { return process_ && process_->Started(); }
  pid_t Pid() const { return process_ ? process_->Pid() : -1; }

  // The first event line not yet passed that starts with `prefix` (an empty prefix takes the next line);
  // the lines before it are passed. Nothing when the process ends, or `timeout` passes, first.
  std::optional<std::string> WaitForEvent(const std::string& prefix,
                                          std::chrono::milliseconds timeout = kRoleWait);
  // Every event line written so far.
  const std::vector<std::string>& Events();

  // The exit status once the process has ended within `timeout` (-1: a signal ended it).
  std::optional<int> WaitForEnd(std::chrono::milliseconds timeout = kRoleWait);
  // Sends `signal` to the role's process and waits for its end; its exit status.
  int Stop(int signal = SIGTERM);

  const GameFolder& Folder() const { return folder_; }
  // vemra-headless's log, or the program's when the role ran that.
  std::string Log() const;
  // The last run's standard error.
  std::string StandardError() const { return folder_.StandardError(); }

 private:
  // Reads what the role has appended; true when a line was added.
  bool ReadEvents();

  GameFolder folder_;
  AppendedLines eventLines_;
  std::vector<std::string> events_;
  std::size_t passed_ = 0;  // events WaitForEvent has looked past
  std::optional<vemra::testing::ChildProcess> process_;
};

}  // namespace App::testing
