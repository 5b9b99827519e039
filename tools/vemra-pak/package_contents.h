#pragma once

// Listing and extracting packages through the engine's own reader.
//
// A package stores folder hashes, not folder names, so an entry is named by its folder's hash and its
// file name (found by hashing each listed name from the folder hash: for folders spelled in ASCII the
// folder hash is the name hash's state after the folder prefix). Given the source folder the package was
// built from, folder names are recovered by hashing its sub-folders. Entries that match no listed name
// keep their name key.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/package/package_key.h"

namespace vemra::pak {

struct ListedEntry {
  std::string path;  // engine form (folder\name), `#xxxxxxxx\name` for an unnamed folder, `?key` unnamed
  std::uint32_t nameKey = 0;
  std::uint32_t size = 0;
  std::uint32_t contentHash = 0;
};

// Folder hash -> engine name of every sub-folder of `sourceFolder` (the root as "").
std::map<std::uint32_t, std::string> FolderNamesFrom(const std::string& sourceFolder);

// False when the package does not open with `key`.
bool ListPackage(const std::string& package, const Brel::PackageKey& key,
                 const std::map<std::uint32_t, std::string>& folderNames, std::vector<ListedEntry>& entries);

// Writes every entry below `outputFolder`; messages about failures go to `log`. False on any failure.
bool ExtractPackage(const std::string& package, const Brel::PackageKey& key,
                    const std::map<std::uint32_t, std::string>& folderNames, const std::string& outputFolder,
                    std::ostream& log);

}  // namespace vemra::pak
