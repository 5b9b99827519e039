#include "host/package/file_finder.h"

#include <filesystem>
#include <optional>
#include <regex>
#include <system_error>

#include "platform/files/file_names.h"

namespace Brel {

struct FileFinder::Search {
  std::optional<std::filesystem::directory_iterator> listing;
  std::optional<std::regex> filter;
};

FileFinder::FileFinder() : search_(std::make_unique<Search>()) {}
FileFinder::~FileFinder() = default;

bool FileFinder::Passes(const std::string& name) const {
  return !search_->filter || std::regex_match(name, *search_->filter);
}

bool FileFinder::FindFirst(const char* folder, const char* pattern, const PackageSet* set) {
  set_ = set;
  search_->listing.reset();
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
  search_->listing.emplace(*native, error);
  if (error) {
    search_->listing.reset();
    return false;
  }
  return TakeFromDisk();
}

bool FileFinder::FindNext() {
  if (set_ != nullptr) {
    if (position_ == end_) return false;
    ++position_;
    return TakeFromSet();
  }
  if (!search_->listing || *search_->listing == std::filesystem::directory_iterator()) return false;
  std::error_code error;
  search_->listing->increment(error);
  if (error) {
    search_->listing.reset();
    return false;
  }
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
  std::error_code error;
  for (auto& it = *search_->listing; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->is_directory(error)) continue;
    const std::optional<std::string> name =
        vemra::platform::NativeNameToEngineName(it->path().filename().string());
    if (name && Passes(*name)) {
      name_ = *name;
      return true;
    }
  }
  search_->listing.reset();
  return false;
}

}  // namespace Brel
