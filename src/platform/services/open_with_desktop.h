#pragma once

// Opening a document or URL with the desktop's handler (the stand-in for ShellExecute "open").

#include <functional>
#include <string>
#include <vector>

namespace vemra::platform {

// Starts a program with the given argument vector; true when it started.
using ProgramSpawner = std::function<bool(const std::vector<std::string>& arguments)>;

// SpawnDetached (detached_process.h) as a ProgramSpawner.
bool SpawnProgram(const std::vector<std::string>& arguments);

// Runs "xdg-open" with target as its only argument, passed as is (no shell, no quoting). True when
// xdg-open started; whether a handler then opens the target is up to the desktop. An empty target is
// refused.
bool OpenWithDesktop(const std::string& target, const ProgramSpawner& spawn = SpawnProgram);

}  // namespace vemra::platform
