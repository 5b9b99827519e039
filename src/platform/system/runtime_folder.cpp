#include "platform/system/runtime_folder.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra::platform {

std::filesystem::path ChooseRuntimeFolder(const char* xdgRuntimeDir, uid_t uid) {
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') return xdgRuntimeDir;
  return "/tmp/vemra-" + std::to_string(uid);
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& error) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + folder.string() + ": " + strerror(errno);
    return false;
  }
  struct stat status {};
  if (lstat(folder.c_str(), &status) != 0) {
    error = "cannot inspect " + folder.string() + ": " + strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  if (status.st_uid != geteuid()) {
    error = folder.string() + " belongs to another user";
    return false;
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = folder.string() + " is open to other users";
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> UserRuntimeFolder(std::string& error) {
  const char* xdgRuntimeDir = getenv("XDG_RUNTIME_DIR");
  std::filesystem::path folder = ChooseRuntimeFolder(xdgRuntimeDir, geteuid());
  // The session manager owns $XDG_RUNTIME_DIR; only our own fallback needs guarding.
  const bool fromSession = xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/';
  if (!fromSession && !EnsurePrivateFolder(folder, error)) return std::nullopt;
  return folder;
}

}  // namespace vemra::platform
