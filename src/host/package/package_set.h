#pragma once

// The opened packages: file entries by name key, file names by folder hash, and the loose folders.
//
// One set is built at start-up, filled with AddPackage and published with SetCurrent; afterwards it is
// only read (RegisterDirectory aside, which is locked). Package layout: host/package_format.h.
//
// A name is looked up relative to the folder of the last package added: `.\` + that folder + name, the
// package's absolute folder + name, and a plain relative name all reach the same entry.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/files/loose_folders.h"
#include "host/package/package_key.h"

namespace Brel {

struct PackageEntry {
  std::uint32_t package = 0;      // index into the package names
  std::uint32_t nameKey = 0;      // 0 - HashPath of the name: the entries map key
  std::uint32_t contentHash = 0;  // stored hash of the plain content (0: unknown)
  std::uint32_t offset = 0;       // absolute offset of the data in the package file
  std::uint32_t size = 0;
  std::uint32_t key[4] = {};  // per-file scrambling key, as stored
};

class PackageSet {
 public:
  using NameSet = std::set<std::string>;
  using EntryMap = std::map<std::uint32_t, PackageEntry>;
  using DirectoryMap = std::map<std::uint32_t, NameSet>;

  PackageSet();
  ~PackageSet();
  PackageSet(const PackageSet&) = delete;
  PackageSet& operator=(const PackageSet&) = delete;

  // Reads and deciphers one package's index (with the built-in key when `key` is null). The index is
  // checked completely before anything is merged: on false the set is unchanged. A later package
  // replaces entries of the same name; folders present in several packages list the union of names.
  bool AddPackage(const char* path, const PackageKey* key);

  // Publishes this set to the readers that open names without naming a set.
  void SetCurrent();
  static PackageSet* GetCurrent();

  std::uint32_t HashRelativeName(const char* name) const;
  const PackageEntry* FindEntry(const char* name) const;
  bool FindDirectory(const char* folder, NameSet::const_iterator& first, NameSet::const_iterator& last) const;

  // See LooseFolders: false (nothing registered) for a folder that may not be registered.
  bool RegisterDirectory(const char* folder);
  bool IsLoosePathAllowed(const char* path, std::uint32_t length) const;

  // The path of package `number` exactly as passed to AddPackage.
  const std::string& GetPackageName(std::uint32_t number) const { return packageNames_.at(number); }
  std::uint32_t GetPackageCount() const { return static_cast<std::uint32_t>(packageNames_.size()); }
  const EntryMap& GetEntries() const { return entries_; }
  const DirectoryMap& GetDirectories() const { return directories_; }

 private:
  std::vector<std::string> packageNames_;
  // Folders of the last package added, normalised and ending in `\` (empty when it has none).
  std::string relativeFolder_;
  std::string absoluteFolder_;
  EntryMap entries_;
  DirectoryMap directories_;
  LooseFolders looseFolders_;

  static std::atomic<PackageSet*> current_;
};

}  // namespace Brel
