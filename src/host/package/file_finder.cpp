#include "host/package/file_finder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <system_error>
#include <vector>

#include "host/files/listing_order.h"
#include "platform/files/file_names.h"

namespace Brel {

struct FileFinder::Search {
  // The folder's file names in listing order, as engine names, and the next one to look at.
  std::vector<std::string> names;
  std::size_t next = 0;
  std::optional<std::regex> filter;
};

namespace {

std::vector<std::string> ListFileNames(const std::string& nativeFolder) {
  std::vector<std::string> nativeNames;
  std::error_code error;
  std::filesystem::directory_iterator entry(nativeFolder, error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code typeError;
    if (!entry->is_directory(typeError)) nativeNames.push_back(entry->path().filename().string());
  }
  std::sort(nativeNames.begin(), nativeNames.end(),
            [](const std::string& a, const std::string& b) { return ListedBefore(a, b); });
  std::vector<std::string> names;
  for (const std::string& native : nativeNames)
    if (std::optional<std::string> name = vemra::platform::NativeNameToEngineName(native))
      names.push_back(std::move(*name));
  return names;
}

}  // namespace

FileFinder::FileFinder() : search_(std::make_unique<Search>()) {}
FileFinder::~FileFinder() = default;

bool FileFinder::Passes(const std::string& name) const {
  return !search_->filter || std::regex_match(name, *search_->filter);
}

bool FileFinder::FindFirst(const char* folder, const char* pattern, const PackageSet* set) {
  set_ = set;
  search_->names.clear();
  search_->next = 0;
  search_->filter.reset();
  if (pattern != nullptr) search_->filter.emplace(pattern, std::regex::ECMAScript);

  if (set_ != nullptr) {
    if (!set_->FindDirectory(folder, position_, end_)) {
      set_ = nullptr;
      return false;
    }
    folder_ = folder;
    if (!folder_.empty() && folder_.back() != '\\' && folder_.back() != '/') folder_ += '/';
    return TakeFromSet();
  }

  if (folder == nullptr) return false;
  const std::optional<std::string> native = vemra::platform::ResolveEngineName(folder);
  std::error_code error;
  if (!native || native->empty() || !std::filesystem::is_directory(*native, error)) return false;
  search_->names = ListFileNames(*native);
  return TakeFromDisk();
}

bool FileFinder::FindNext() {
  if (set_ != nullptr) {
    if (position_ == end_) return false;
    ++position_;
    return TakeFromSet();
  }
  if (search_->next >= search_->names.size()) return false;
  ++search_->next;
  return TakeFromDisk();
}

// Moves to the first passing name at or after the current position.
bool FileFinder::TakeFromSet() {
  for (; position_ != end_; ++position_) {
    if (Passes(*position_)) {
      name_ = *position_;
      return true;
    }
  }
  return false;
}

bool FileFinder::TakeFromDisk() {
  for (; search_->next < search_->names.size(); ++search_->next) {
    if (Passes(search_->names[search_->next])) {
      name_ = search_->names[search_->next];
      return true;
    }
  }
  return false;
}

}  // namespace Brel
