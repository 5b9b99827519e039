#pragma once

// Reading one package's index (layout in host/package_format.h) into plain values, checking every
// block, count and size against the bytes present before anything is handed to the package set.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/files/file_reader.h"
#include "host/package/package_key.h"
#include "host/package/package_set.h"

namespace Brel {

struct PackageIndex {
  std::map<std::uint32_t, std::vector<std::string>> folders;  // folder hash -> file names
  std::vector<PackageEntry> entries;                          // in index order; package number 0
};

// `file` is positioned at the start of the package. nullopt for a wrong magic, a block that does not
// decipher, a count or size that the file cannot hold, a name list that does not inflate to exactly
// the names the folders ask for, an entry whose data lies outside the file, or no entries at all.
std::optional<PackageIndex> ReadPackageIndex(FileReader& file, const PackageKey& key);

}  // namespace Brel
