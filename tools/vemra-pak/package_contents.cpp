#include "package_contents.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/files/loose_folders.h"
#include "host/package/package_reader.h"
#include "host/package/package_set.h"
#include "host/files/path_hash.h"
#include "platform/files/file_names.h"

namespace vemra::pak {

namespace {

std::string HexWord(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::uint32_t NameKey(const std::string& path, std::uint32_t seed) {
  return 0u - Brel::HashPath(path.data(), static_cast<std::uint32_t>(path.size()), seed);
}

}  // namespace

std::map<std::uint32_t, std::string> FolderNamesFrom(const std::string& sourceFolder) {
  namespace fs = std::filesystem;
  std::map<std::uint32_t, std::string> names{{0u, ""}};
  std::error_code error;
  for (fs::recursive_directory_iterator it(sourceFolder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_directory()) continue;
    const std::optional<std::string> folder =
        vemra::platform::NativeNameToEngineName(fs::relative(it->path(), sourceFolder).generic_string());
    if (folder)
      names[Brel::HashDirectory(folder->data(), static_cast<std::uint32_t>(folder->size()))] = *folder;
  }
  return names;
}

bool ListPackage(const std::string& package, const Brel::PackageKey& key,
                 const std::map<std::uint32_t, std::string>& folderNames, std::vector<ListedEntry>& entries) {
  Brel::PackageSet set;
  if (!set.AddPackage(package.c_str(), &key)) return false;
  std::map<std::uint32_t, std::string> paths;
  for (const auto& [folderHash, names] : set.GetDirectories()) {
    const auto known = folderNames.find(folderHash);
    for (const std::string& name : names) {
      if (folderHash == 0) {
        paths[NameKey(name, Brel::kFnvOffsetBasis)] = name;
      } else if (known != folderNames.end()) {
        const std::string path = known->second + "\\" + name;
        paths[NameKey(path, Brel::kFnvOffsetBasis)] = path;
      } else {
        paths[NameKey(name, folderHash)] = "#" + HexWord(folderHash) + "\\" + name;
      }
    }
  }
  entries.clear();
  for (const auto& [nameKey, entry] : set.GetEntries()) {
    const auto path = paths.find(nameKey);
    entries.push_back({path != paths.end() ? path->second : "?" + HexWord(nameKey), nameKey, entry.size,
                       entry.contentHash});
  }
  return true;
}

bool ExtractPackage(const std::string& package, const Brel::PackageKey& key,
                    const std::map<std::uint32_t, std::string>& folderNames, const std::string& outputFolder,
                    std::ostream& log) {
  namespace fs = std::filesystem;
  std::vector<ListedEntry> listed;
  if (!ListPackage(package, key, folderNames, listed)) {
    log << package << ": not a package for this key\n";
    return false;
  }
  Brel::PackageSet set;
  set.AddPackage(package.c_str(), &key);
  bool ok = true;
  for (const ListedEntry& item : listed) {
    // Names come from the package: one that climbs out of the output folder is not written.
    if (!Brel::CanonicalRelativePath(item.path)) {
      log << item.path << ": refused (leaves the output folder)\n";
      ok = false;
      continue;
    }
    const std::optional<std::string> relative = vemra::platform::EngineNameToNativeSpelling(item.path);
    Brel::PackageReader reader;
    std::vector<char> content(item.size);
    if (!relative || !reader.OpenEntry(set.GetEntries().at(item.nameKey), set) ||
        (item.size != 0 && !reader.Read(content.data(), item.size))) {
      log << item.path << ": cannot read\n";
      ok = false;
      continue;
    }
    const fs::path target = fs::path(outputFolder) / *relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
      log << target.string() << ": cannot write\n";
      ok = false;
    }
  }
  return ok;
}

}  // namespace vemra::pak
