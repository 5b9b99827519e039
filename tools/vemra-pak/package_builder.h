#pragma once

// Builds package files (layout in host/package_format.h) from named files.

#include <cstdint>
#include <string>
#include <vector>

#include "key_pair.h"

namespace vemra::pak {

struct SourceFile {
  std::string name;  // engine form, relative to the package: folder\name (CP932, `\` or `/`)
  std::vector<std::uint8_t> content;
};

struct BuildOptions {
  // Write the folder map and name list (D > 0). Without it files open by name but no folder lists.
  bool withFolders = true;
  // Threads that encipher index blocks (0: one per processor).
  unsigned threads = 0;
};

// The whole package image. Throws std::invalid_argument for a name the engine could not look up (empty,
// 260 bytes or longer, absolute, `..`) or two names that reach the same entry. An empty file list makes a
// package with no entries, which the engine refuses (useful for tests only).
std::vector<std::uint8_t> BuildPackage(const std::vector<SourceFile>& files, const PrivateKey& key,
                                       const RandomBytes& random, const BuildOptions& options = {});

// Stored form of plain entry data under a per-file key as stored in the index.
std::vector<std::uint8_t> ScrambleEntry(const std::vector<std::uint8_t>& plain, const std::uint32_t key[4]);

// Every regular file below `folder`, named relative to it in engine form, sorted by name, except the file
// `leaveOut` names (the package being written, which may lie in the folder it is built from: an earlier
// build of it must not be packed into the next). Throws std::runtime_error for a name with no CP932
// spelling.
std::vector<SourceFile> CollectFolder(const std::string& folder, const std::string& leaveOut = {});

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vemra::pak
