#pragma once

// Starting a helper program without waiting for it.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vemra::platform {

// Runs arguments[0] (looked up on PATH when it holds no '/') with exactly these arguments, through
// posix_spawnp: no shell ever sees them. Returns the child's id, or nullopt when arguments is empty or
// the program cannot be started. A background thread waits for the child, so it never stays a zombie;
// a non-zero exit or a fatal signal is reported on the debug output.
std::optional<pid_t> SpawnDetached(const std::vector<std::string>& arguments);

}  // namespace vemra::platform
