#include "host/package/file_finder.h"

#include <system_error>

#include "platform/files/file_names.h"

namespace Brel {

bool FileFinder::Passes(const std::string& name) const {
  return !filter_ || std::regex_match(name, *filter_);
}

bool FileFinder::FindFirst(const char* folder, const char* pattern, const PackageSet* set) {
  set_ = set;
  listing_.reset();
  filter_.reset();
  if (pattern != nullptr) filter_.emplace(pattern, std::regex::ECMAScript);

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
  listing_.emplace(*native, error);
  if (error) {
    listing_.reset();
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
  if (!listing_ || *listing_ == std::filesystem::directory_iterator()) return false;
  std::error_code error;
  listing_->increment(error);
  if (error) {
    listing_.reset();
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
  for (auto& it = *listing_; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->is_directory(error)) continue;
    const std::optional<std::string> name =
        vemra::platform::NativeNameToEngineName(it->path().filename().string());
    if (name && Passes(*name)) {
      name_ = *name;
      return true;
    }
  }
  listing_.reset();
  return false;
}

}  // namespace Brel
