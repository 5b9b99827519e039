#include "host/files/program_files.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "host/files/path_refusal.h"
#include "platform/files/file_names.h"
#include "platform/system/executable_path.h"

namespace Brel {

namespace fs = std::filesystem;

namespace {

std::mutex& ListMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<fs::path>& ProtectedList() {
  static std::vector<fs::path> list = DefaultProgramFiles();
  return list;
}

// The spelling two paths to the same file share: absolute, links resolved, ASCII lower case. The file
// need not exist; the existing part of its path is resolved.
std::string ComparisonKey(const fs::path& native) {
  std::error_code error;
  fs::path full = fs::absolute(native, error);
  if (error) full = native;
  fs::path resolved = fs::weakly_canonical(full, error);
  if (error) resolved = full.lexically_normal();
  std::string key = resolved.string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return key;
}

}  // namespace

std::vector<fs::path> DefaultProgramFiles() {
  const fs::path executable = vemra::platform::ExecutablePath();
  if (executable.empty()) return {};
  const fs::path folder = executable.parent_path();
  // The package names and the "<executable>.log" / ".crash.bmp" names the start-up and crash
  // reporter use.
  return {executable, folder / "vemra.pak", folder / "vemrab.pak", fs::path(executable.string() + ".log"),
          fs::path(executable.string() + ".crash.bmp")};
}

void ProtectProgramFiles(std::vector<fs::path> files) {
  std::lock_guard lock(ListMutex());
  ProtectedList() = files.empty() ? DefaultProgramFiles() : std::move(files);
}

bool IsProgramFile(std::string_view engineName) {
  const std::optional<std::string> native = vemra::platform::ResolveEngineName(engineName);
  // A name the boundary cannot convert cannot be written either, and the game folder itself ("", ".")
  // can be neither created, removed nor renamed, so it is left to the operation to fail as it does.
  if (!native) return false;
  const fs::path normal = fs::path(*native).lexically_normal();
  if (normal.empty() || normal == ".") return false;
  const std::string target = ComparisonKey(normal);
  std::lock_guard lock(ListMutex());
  for (const fs::path& file : ProtectedList()) {
    const std::string key = ComparisonKey(file);
    // The file itself, or a folder that holds it.
    if (key == target) return true;
    if (key.size() > target.size() && key.compare(0, target.size(), target) == 0 &&
        (target == "/" || key[target.size()] == '/'))
      return true;
  }
  return false;
}

std::optional<std::string> ProgramFileRefusal(std::string_view operation, std::string_view engineName) {
  if (!IsProgramFile(engineName)) return std::nullopt;
  return PathRefusal(operation, engineName, "is one of the program's own files and cannot be written");
}

}  // namespace Brel
