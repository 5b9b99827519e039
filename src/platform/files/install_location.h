#pragma once

// The start-up check that refuses to run the game straight from its distribution disc.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vemra::platform {

// The file-system type (statfs f_type) of the file system holding path; nullopt when it cannot be read.
using FileSystemTypeProbe = std::function<std::optional<std::int64_t>(const std::string& path)>;

// statfs(2).
std::optional<std::int64_t> StatfsFileSystemType(const std::string& path);

// File-system magic numbers of optical media (linux/magic.h).
inline constexpr std::int64_t kIso9660FileSystem = 0x9660;
inline constexpr std::int64_t kUdfFileSystem = 0x15013346;

// True when the program must not start from executablePath: the path is shorter than three characters
// (it could not be read properly) or lies on an ISO 9660 or UDF file system. A type that cannot be read
// does not count as optical media.
bool InstallationRequired(const std::string& executablePath,
                          const FileSystemTypeProbe& probe = StatfsFileSystemType);

}  // namespace vemra::platform
