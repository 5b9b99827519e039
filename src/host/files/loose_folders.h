#pragma once

// The folders from which files that no package holds may be read from the disk.
//
// Paths are compared in canonical form: normalised (case, separators), empty and `.` components
// dropped. A folder allows the paths strictly below it: it must match whole
// components, so data\ allows data\x.png but not database\x.png. Absolute paths and paths with a `..`
// component are never allowed, and empty, `.`, root or absolute folders cannot be registered, so no
// registration opens the whole disk.
//
// Registration happens on the game thread while the job worker may test paths, hence the lock.

#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Brel {

// True for a name that starts at a root: a leading `/` or `\` (Linux roots, `\\server`) or a drive
// letter (`X:`).
bool IsAbsoluteEngineName(std::string_view name);

// The canonical components described above (none for "" or "."); nullopt for an absolute path or one
// with a `..` component.
std::optional<std::vector<std::string>> CanonicalComponents(std::string_view path);

// The same components joined with `\`.
std::optional<std::string> CanonicalRelativePath(std::string_view path);

class LooseFolders {
 public:
  // False, storing nothing, for a folder that cannot be registered. Registering a folder again (in any
  // spelling) keeps one copy and is not an error.
  bool Register(std::string_view folder);

  // `path` is relative to the working folder, as the reader will open it.
  bool IsAllowed(std::string_view path) const;

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::vector<std::string>> folders_;  // canonical components
};

}  // namespace Brel
