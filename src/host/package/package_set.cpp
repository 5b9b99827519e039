#include "host/package/package_set.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "host/package/package_index.h"
#include "host/files/path_hash.h"
#include "platform/files/file_names.h"

namespace Brel {

std::atomic<PackageSet*> PackageSet::current_{nullptr};

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Normalised(std::string_view text) {
  std::string out(text.size() + 1, '\0');
  out.resize(NormalizePath(out.data(), text.data(), static_cast<std::uint32_t>(text.size())));
  return out;
}

// A folder prefix as stored: normalised and ending in `\` ("" stays "").
std::string FolderPrefix(std::string_view folder) {
  std::string prefix = Normalised(folder);
  if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
  return prefix;
}

// The folder part of a package path as passed, separator included ("" when there is none).
std::string_view FolderOfPath(std::string_view path) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsNameLeadByte(static_cast<unsigned char>(path[i]))) {
      ++i;
    } else if (IsSeparator(path[i])) {
      end = i + 1;
    }
  }
  return path.substr(0, end);
}

// The package's folder as an absolute engine name (the working folder joined with the path).
std::string AbsoluteFolderOf(const char* path) {
  const std::optional<std::string> native = vemra::platform::ResolveEngineName(path);
  if (!native) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*native, error);
  if (error) return {};
  const std::optional<std::string> engine =
      vemra::platform::NativeNameToEngineName(absolute.parent_path().string());
  return engine ? FolderPrefix(*engine) : std::string();
}

// Whether the first prefix.size() bytes of `text` normalise to `prefix` exactly.
bool StartsWithNormalised(std::string_view text, const std::string& prefix) {
  return !prefix.empty() && text.size() > prefix.size() &&
         Normalised(text.substr(0, prefix.size())) == prefix;
}

std::uint32_t HashFromBasis(std::string_view text) {
  if (text.empty() || text.size() >= kMaxPathLength) return 0;
  return HashPath(text.data(), static_cast<std::uint32_t>(text.size()), kFnvOffsetBasis);
}

}  // namespace

PackageSet::PackageSet() = default;

PackageSet::~PackageSet() {
  PackageSet* self = this;
  current_.compare_exchange_strong(self, nullptr);
}

void PackageSet::SetCurrent() { current_.store(this); }

PackageSet* PackageSet::GetCurrent() { return current_.load(); }

bool PackageSet::AddPackage(const char* path, const PackageKey* key) {
  if (path == nullptr) return false;
  std::optional<PackageIndex> index;
  {
    FileReader file;
    if (!file.Open(path)) return false;
    index = ReadPackageIndex(file, key != nullptr ? *key : BuiltInPackageKey());
  }
  if (!index) return false;

  relativeFolder_ = FolderPrefix(FolderOfPath(path));
  absoluteFolder_ = AbsoluteFolderOf(path);
  const std::uint32_t package = GetPackageCount();
  packageNames_.emplace_back(path);
  for (auto& [hash, names] : index->folders) {
    NameSet& folder = directories_[hash];
    for (std::string& name : names) folder.insert(std::move(name));
  }
  for (PackageEntry& entry : index->entries) {
    entry.package = package;
    entries_[entry.nameKey] = entry;
  }
  return true;
}

std::uint32_t PackageSet::HashRelativeName(const char* name) const {
  if (name == nullptr) return 0;
  std::string_view text = name;
  // The folder prefixes are skipped only when they are really there; a name under another folder keeps
  // its full spelling and so matches no entry.
  if (IsAbsoluteEngineName(text)) {
    if (StartsWithNormalised(text, absoluteFolder_)) text.remove_prefix(absoluteFolder_.size());
  } else if (DropDotPrefix(text).size() != text.size()) {
    text = DropDotPrefix(text);
    if (StartsWithNormalised(text, relativeFolder_)) text.remove_prefix(relativeFolder_.size());
  }
  return HashFromBasis(text);
}

const PackageEntry* PackageSet::FindEntry(const char* name) const {
  if (name == nullptr || *name == '\0') return nullptr;
  const auto found = entries_.find(0u - HashRelativeName(name));
  return found == entries_.end() ? nullptr : &found->second;
}

bool PackageSet::FindDirectory(const char* folder, NameSet::const_iterator& first,
                               NameSet::const_iterator& last) const {
  if (folder == nullptr) return false;
  const std::string_view rest = DropDotPrefix(folder);
  if (rest.size() >= kMaxPathLength) return false;
  const auto found = directories_.find(HashDirectory(rest.data(), static_cast<std::uint32_t>(rest.size())));
  if (found == directories_.end()) return false;
  first = found->second.begin();
  last = found->second.end();
  return true;
}

bool PackageSet::RegisterDirectory(const char* folder) {
  return folder != nullptr && looseFolders_.Register(folder);
}

bool PackageSet::IsLoosePathAllowed(const char* path, std::uint32_t length) const {
  if (path == nullptr || length == 0) return false;
  std::string_view text(path, length);
  if (IsAbsoluteEngineName(text)) return false;
  if (DropDotPrefix(text).size() != text.size()) {
    text = DropDotPrefix(text);
    // A package folder that climbs out (`..`) or is absolute is never skipped for a loose file.
    if (StartsWithNormalised(text, relativeFolder_) && CanonicalRelativePath(relativeFolder_)) {
      text.remove_prefix(relativeFolder_.size());
    }
  }
  return looseFolders_.IsAllowed(text);
}

}  // namespace Brel
