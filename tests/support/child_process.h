#pragma once
// A program a test runs as a process of its own. The object keeps the process id and ends only that
// process: a run still going when the object goes is killed and reaped, so a failing test leaves no
// stray program behind. Standard output can be read line by line (a pipe) or go to a file.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vemra::testing {

struct ProcessOptions {
  // "NAME=value" entries, the whole environment; none: the test's own.
  std::optional<std::vector<std::string>> environment;
  std::filesystem::path workingFolder;   // empty: the test's own
  std::filesystem::path standardOutput;  // a file, replaced; empty: a pipe that ReadLine reads
  std::filesystem::path standardError;   // a file, replaced; empty: the test's own
};

class ChildProcess {
 public:
  // Runs `arguments[0]` (a path) with the rest as its arguments. Started() tells whether it could.
  explicit ChildProcess(std::vector<std::string> arguments, const ProcessOptions& options = {});
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return started_; }
  // The process id, -1 once the process has been reaped (or never started).
  pid_t Pid() const { return pid_; }

  // The next line of the piped output, without its end; nothing at the end of the output or after
  // `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads lines until one starts with `prefix`; that line, or nothing.
  std::optional<std::string> ReadUntil(const std::string& prefix,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Every line ReadUntil has read.
  const std::vector<std::string>& Lines() const { return lines_; }

  // The exit status once the process has ended (-1 when a signal ended it); nothing while it runs.
  std::optional<int> Poll();
  // Waits for the end for up to `timeout`; nothing when it still runs.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);
  // Waits for the end; the exit status, or -1 when a signal ended it.
  int Wait();
  // Sends `signal` and waits for the end.
  int Stop(int signal);
  // Sends `signal` to the process (nothing once it has been reaped).
  void Signal(int signal);

 private:
  void Release();

  pid_t pid_ = -1;
  bool started_ = false;
  std::optional<int> status_;
  int output_ = -1;
  std::vector<std::string> lines_;
};

}  // namespace vemra::testing
