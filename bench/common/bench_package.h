#pragma once

// A package of the given files, signed with a seeded throw-away key, written to `path` and added to
// `packages`, which becomes the current set. False when the package does not open.

#include "host/package/package_key.h"
#include "host/package/package_set.h"
#include "key_pair.h"
#include "package_builder.h"

#include <string>
#include <vector>

inline bool PublishBenchPackage(const std::string& path, const std::vector<vemra::pak::SourceFile>& files,
                                Brel::PackageSet& packages) {
  const auto key = vemra::pak::GenerateKeyPair(vemra::pak::kDefaultBlockSize, vemra::pak::SeededRandom(1));
  const Brel::PackageKey publicKey = key.PublicKey();
  vemra::pak::WriteFile(path, vemra::pak::BuildPackage(files, key, vemra::pak::SeededRandom(2)));
  if (!packages.AddPackage(path.c_str(), &publicKey)) return false;
  packages.SetCurrent();
  return true;
}
