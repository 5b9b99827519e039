#include "platform/services/detached_process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/services/debug_output.h"

extern char** environ;

namespace vemra::platform {

namespace {

void ReapInBackground(pid_t child, std::string program) {
  std::thread([child, program = std::move(program)] {
    int status = 0;
    pid_t result;
    do {
      result = waitpid(child, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result != child) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      WriteDebugOutput(program + " exited with code " + std::to_string(WEXITSTATUS(status)) + "\n");
    } else if (WIFSIGNALED(status)) {
      WriteDebugOutput(program + " was ended by signal " + std::to_string(WTERMSIG(status)) + "\n");
    }
  }).detach();
}

}  // namespace

std::optional<pid_t> SpawnDetached(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  ReapInBackground(child, arguments[0]);
  return child;
}

}  // namespace vemra::platform
