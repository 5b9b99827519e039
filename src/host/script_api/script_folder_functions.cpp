#include "host/script_api/script_folder_functions.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/files/listing_order.h"
#include "host/files/program_files.h"
#include "host/package/package_set.h"
#include "host/script/game_folder_guard.h"
#include "host/script_api/raw_arguments.h"
#include "platform/files/file_names.h"
#include "platform/files/shift_jis_bytes.h"

namespace Torvan {

namespace {

namespace fs = std::filesystem;

// Whether the name's last character is a separator of its own (not the trail byte of a double-byte
// character, which may be 0x5C).
bool EndsWithSeparator(std::string_view name) {
  bool separator = false;
  for (std::size_t i = 0; i < name.size(); i += vemra::platform::ShiftJisCharLength(name, i))
    separator = name[i] == '\\' || name[i] == '/';
  return separator;
}

void SetSlot(HSQUIRRELVM vm, const char* key, const std::string& text) {
  sq_pushstring(vm, key, -1);
  sq_pushstring(vm, text.data(), static_cast<SQInteger>(text.size()));
  sq_newslot(vm, -3, SQFalse);
}

void SetSlot(HSQUIRRELVM vm, const char* key, bool value) {
  sq_pushstring(vm, key, -1);
  sq_pushbool(vm, value ? SQTrue : SQFalse);
  sq_newslot(vm, -3, SQFalse);
}

struct ListedEntry {
  fs::path native;
  std::string nativeName;
  std::string engineName;
  bool isDirectory;
  bool isLink;
};

bool ListedBefore(const ListedEntry& a, const ListedEntry& b) {
  return Brel::ListedBefore(a.nativeName, b.nativeName);
}

std::vector<ListedEntry> ListFolder(const fs::path& folder) {
  std::vector<ListedEntry> entries;
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::string nativeName = entry->path().filename().string();
    std::optional<std::string> engineName = vemra::platform::NativeNameToEngineName(nativeName);
    if (!engineName) continue;
    std::error_code typeError;
    const bool isDirectory = entry->is_directory(typeError);
    const bool isLink = isDirectory && entry->is_symlink(typeError);
    entries.push_back({entry->path(), std::move(nativeName), std::move(*engineName), isDirectory, isLink});
  }
  std::sort(entries.begin(), entries.end(), ListedBefore);
  return entries;
}

// Pushes the array of the entries of `folder` (native path), whose engine name is `engineFolder`.
void PushListing(HSQUIRRELVM vm, const fs::path& folder, const std::string& engineFolder,
                 const std::optional<std::regex>& filter) {
  sq_newarray(vm, 0);
  const std::string prefix = EndsWithSeparator(engineFolder) ? engineFolder : engineFolder + "\\";
  for (const ListedEntry& entry : ListFolder(folder)) {
    const std::string path = prefix + entry.engineName;
    if (!entry.isDirectory && filter && !std::regex_match(path, *filter)) continue;

    sq_newtable(vm);
    SetSlot(vm, "name", entry.engineName);
    SetSlot(vm, "path", path);
    SetSlot(vm, "is_directory", entry.isDirectory);
    sq_pushstring(vm, "child", -1);
    if (!entry.isDirectory)
      sq_pushnull(vm);
    else if (entry.isLink)
      sq_newarray(vm, 0);
    else
      PushListing(vm, entry.native, path, filter);
    sq_newslot(vm, -3, SQFalse);
    sq_arrayappend(vm, -2);
  }
}

}  // namespace

SQInteger ScriptCreateDirectory(HSQUIRRELVM vm) {
  const std::optional<std::string_view> path = StringArgument(vm, 2);
  if (!path) {
    sq_pushbool(vm, SQFalse);
    return 1;
  }
  if (!RequireGameFolderPath(vm, "CreateDirectory", *path)) return SQ_ERROR;
  if (auto refusal = Brel::ProgramFileRefusal("CreateDirectory", *path))
    return sq_throwerror(vm, refusal->c_str());
  const std::optional<std::string> native = vemra::platform::ResolveEngineName(*path);
  std::error_code error;
  const bool created = native && !native->empty() && fs::create_directory(*native, error);
  sq_pushbool(vm, created ? SQTrue : SQFalse);
  return 1;
}

SQInteger ScriptEnumFile(HSQUIRRELVM vm) {
  const std::optional<std::string_view> path = StringArgument(vm, 2);
  if (!path) {
    sq_newarray(vm, 0);
    return 1;
  }
  if (!RequireGameFolderPath(vm, "EnumFile", *path)) return SQ_ERROR;

  std::optional<std::regex> filter;
  if (const std::optional<std::string_view> pattern = StringArgument(vm, 3)) {
    try {
      filter.emplace(pattern->begin(), pattern->end(), std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
      const std::string message =
          "EnumFile: invalid pattern '" + std::string(*pattern) + "' (" + e.what() + ")";
      return sq_throwerror(vm, message.c_str());
    }
  }

  const std::optional<std::string> native = vemra::platform::ResolveEngineName(*path);
  std::error_code error;
  if (!native || native->empty() || !fs::is_directory(*native, error)) {
    sq_newarray(vm, 0);
    return 1;
  }
  PushListing(vm, *native, std::string(*path), filter);
  return 1;
}

SQInteger ScriptRegisterResourceDirectory(HSQUIRRELVM vm) {
  Brel::PackageSet* set = Brel::PackageSet::GetCurrent();
  const std::optional<std::string_view> folder = StringArgument(vm, 2);
  if (set == nullptr || !folder) return 0;
  if (!set->RegisterDirectory(std::string(*folder).c_str())) {
    const std::string message = "RegisterResourceDirectory: the folder '" + std::string(*folder) +
                                "' cannot hold loose files (empty, root, absolute or with a '..' component)";
    return sq_throwerror(vm, message.c_str());
  }
  return 0;
}

}  // namespace Torvan
