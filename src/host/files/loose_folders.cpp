#include "host/files/loose_folders.h"

#include <algorithm>
#include <mutex>

#include "host/files/path_hash.h"

namespace Brel {

bool IsAbsoluteEngineName(std::string_view name) {
  if (name.empty()) return false;
  return name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
}

std::optional<std::vector<std::string>> CanonicalComponents(std::string_view path) {
  if (IsAbsoluteEngineName(path)) return std::nullopt;
  std::string normalised(path.size() + 1, '\0');
  normalised.resize(NormalizePath(normalised.data(), path.data(), static_cast<std::uint32_t>(path.size())));

  std::vector<std::string> components;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    const std::string_view component = std::string_view(normalised).substr(start, end - start);
    if (component == "..") return false;
    if (!component.empty() && component != ".") components.emplace_back(component);
    return true;
  };
  std::size_t i = 0;
  while (i < normalised.size()) {
    if (IsNameLeadByte(static_cast<unsigned char>(normalised[i]))) {
      i += 2;  // a trail byte 0x5C is part of the character, not a separator
    } else if (normalised[i] == '\\') {
      if (!take(i)) return std::nullopt;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (!take(std::min(i, normalised.size()))) return std::nullopt;
  return components;
}

std::optional<std::string> CanonicalRelativePath(std::string_view path) {
  const std::optional<std::vector<std::string>> components = CanonicalComponents(path);
  if (!components) return std::nullopt;
  std::string joined;
  for (const std::string& component : *components) {
    if (!joined.empty()) joined += '\\';
    joined += component;
  }
  return joined;
}

bool LooseFolders::Register(std::string_view folder) {
  std::optional<std::vector<std::string>> components = CanonicalComponents(folder);
  if (!components || components->empty()) return false;
  std::unique_lock lock(mutex_);
  if (std::find(folders_.begin(), folders_.end(), *components) == folders_.end()) {
    folders_.push_back(std::move(*components));
  }
  return true;
}

bool LooseFolders::IsAllowed(std::string_view path) const {
  if (path.find('\0') != std::string_view::npos) return false;
  const std::optional<std::vector<std::string>> components = CanonicalComponents(path);
  if (!components) return false;
  std::shared_lock lock(mutex_);
  return std::any_of(folders_.begin(), folders_.end(), [&](const std::vector<std::string>& folder) {
    return components->size() > folder.size() &&
           std::equal(folder.begin(), folder.end(), components->begin());
  });
}

}  // namespace Brel
