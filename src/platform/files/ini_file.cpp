#include "platform/files/ini_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/files/shift_jis_bytes.h"

namespace vemra::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Blanks are ASCII and never trail bytes, so trimming byte-wise is safe for Shift-JIS.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  Section* current = nullptr;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = Trim(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::string_view rest = line.substr(1);
      current = &file.SectionNamed(Trim(rest.substr(0, FindShiftJisChar(rest, ']'))));
      continue;
    }
    const std::size_t equals = FindShiftJisChar(line, '=');
    if (current == nullptr || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    bool seen = false;
    for (const Entry& entry : current->entries) seen = seen || ShiftJisEqualsIgnoringCase(entry.key, key);
    if (!seen)
      current->entries.push_back({std::string(key), std::string(Unquote(Trim(line.substr(equals + 1))))});
  }
  return file;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  if (stream.bad()) return std::nullopt;
  return Parse(text);
}

std::size_t IniFile::SectionIndex(std::string_view name) const {
  std::size_t index = 0;
  while (index < sections_.size() && !ShiftJisEqualsIgnoringCase(sections_[index].name, name)) ++index;
  return index;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const std::size_t index = SectionIndex(name);
  return index < sections_.size() ? &sections_[index] : nullptr;
}

IniFile::Section& IniFile::SectionNamed(std::string_view name) {
  const std::size_t index = SectionIndex(name);
  if (index == sections_.size()) sections_.push_back({std::string(name), {}});
  return sections_[index];
}

const std::string* IniFile::FindValue(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return nullptr;
  for (const Entry& entry : found->entries) {
    if (ShiftJisEqualsIgnoringCase(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* found = FindSection(section)) {
    for (const Entry& entry : found->entries) names.push_back(entry.key);
  }
  return names;
}

}  // namespace vemra::platform
