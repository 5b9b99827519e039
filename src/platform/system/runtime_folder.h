#pragma once

// The user's runtime folder, where per-session files such as the single-instance lock live.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vemra::platform {

// $XDG_RUNTIME_DIR when it names an absolute path, otherwise /tmp/vemra-<uid> (created when missing).
// nullopt with error set when the fallback folder cannot be made safe to use.
std::optional<std::filesystem::path> UserRuntimeFolder(std::string& error);

// The folder UserRuntimeFolder picks, given the variable's value (nullptr when unset) and the user id.
std::filesystem::path ChooseRuntimeFolder(const char* xdgRuntimeDir, uid_t uid);

// Creates folder with mode 0700 when missing. An existing one must be a real folder (not a symlink),
// owned by the effective user and closed to group and others: anyone else could otherwise plant or
// remove our files in a shared place such as /tmp. False with error set when it is not.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace vemra::platform
