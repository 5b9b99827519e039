#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

extern char** environ;

namespace vemra::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWaitPoll = std::chrono::milliseconds(5);

std::chrono::milliseconds Left(Clock::time_point end) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, const ProcessOptions& options) {
  int pipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.standardOutput.empty()) {
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.standardOutput.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!options.standardError.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.standardError.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!options.workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = options.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char** environment = options.environment ? envp.data() : environ;

  started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment) == 0;
  if (!started_) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pipe[1] >= 0) ::close(pipe[1]);
  output_ = pipe[0];
}

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this == &other) return *this;
  Release();
  pid_ = std::exchange(other.pid_, -1);
  started_ = std::exchange(other.started_, false);
  status_ = std::exchange(other.status_, std::nullopt);
  output_ = std::exchange(other.output_, -1);
  lines_ = std::move(other.lines_);
  return *this;
}

void ChildProcess::Release() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  if (output_ < 0) return std::nullopt;
  const auto end = Clock::now() + timeout;
  std::string line;
  for (;;) {
    pollfd fd{output_, POLLIN, 0};
    const auto left = Left(end);
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char c;
    if (::read(output_, &c, 1) != 1) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line += c;
  }
}

std::optional<std::string> ChildProcess::ReadUntil(const std::string& prefix,
                                                   std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    const std::optional<std::string> line = ReadLine(Left(end));
    if (!line) return std::nullopt;
    lines_.push_back(*line);
    if (line->starts_with(prefix)) return line;
  }
  return std::nullopt;
}

std::optional<int> ChildProcess::Poll() {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  pid_ = -1;
  status_ = ExitStatus(status);
  return status_;
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (const std::optional<int> status = Poll()) return status;
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kWaitPoll);
  }
}

int ChildProcess::Wait() {
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = ExitStatus(status);
  }
  return status_.value_or(-1);
}

int ChildProcess::Stop(int signal) {
  Signal(signal);
  return Wait();
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

}  // namespace vemra::testing
