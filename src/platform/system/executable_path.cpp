#include "platform/system/executable_path.h"

#include <system_error>

namespace vemra::platform {

std::filesystem::path ExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

std::filesystem::path ExecutableFolder() { return ExecutablePath().parent_path(); }

bool ChangeToExecutableFolder() {
  const std::filesystem::path folder = ExecutableFolder();
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::current_path(folder, error);
  return !error;
}

}  // namespace vemra::platform
