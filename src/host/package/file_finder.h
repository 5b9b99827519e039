#pragma once

// Lists the file names of one folder: from a package set's folder map, or from the disk.
//
// A finder serves one enumeration: FindFirst, then FindNext until it returns false. Only names are
// produced (no folder); sub-folders are never listed. The optional pattern is an ECMAScript regular
// expression that must match the whole name (.*\.png, not *.png). In package mode the set must not
// change during the enumeration. Disk names come back in engine form (CP932); a name that has no CP932
// spelling is skipped, since nothing could open it.

#include <memory>
#include <string>

#include "host/package/package_set.h"

namespace Brel {

class FileFinder {
 public:
  FileFinder();
  ~FileFinder();

  // Package mode when `set` is given. False when the folder is unknown or holds no matching name.
  // An invalid pattern throws std::regex_error.
  bool FindFirst(const char* folder, const char* pattern, const PackageSet* set);
  bool FindNext();

  const std::string& GetName() const { return name_; }
  // The folder as given in package mode, with `/` appended when it ends in no separator.
  const std::string& GetFolder() const { return folder_; }

 private:
  bool Passes(const std::string& name) const;
  bool TakeFromSet();
  bool TakeFromDisk();

  std::string name_;
  std::string folder_;
  const PackageSet* set_ = nullptr;
  PackageSet::NameSet::const_iterator position_;
  PackageSet::NameSet::const_iterator end_;
  // The pattern and the disk listing, whose headers stay out of this widely reachable one.
  struct Search;
  std::unique_ptr<Search> search_;
};

}  // namespace Brel
