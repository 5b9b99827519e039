#include "platform/files/install_location.h"

#include <sys/vfs.h>

namespace vemra::platform {

std::optional<std::int64_t> StatfsFileSystemType(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.f_type);
}

bool InstallationRequired(const std::string& executablePath, const FileSystemTypeProbe& probe) {
  if (executablePath.size() < 3) return true;
  const std::optional<std::int64_t> type = probe(executablePath);
  return type == kIso9660FileSystem || type == kUdfFileSystem;
}

}  // namespace vemra::platform
