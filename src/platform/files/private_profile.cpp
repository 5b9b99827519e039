#include "platform/files/private_profile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/ini_file.h"
#include "platform/files/shift_jis_bytes.h"

namespace vemra::platform {

namespace {

IniFile LoadOrEmpty(const std::filesystem::path& file) {
  std::optional<IniFile> loaded = IniFile::Load(file);
  return loaded ? std::move(*loaded) : IniFile::Parse({});
}

// Two's-complement wrap of a decimal prefix, done in unsigned arithmetic so overflow is defined.
std::int32_t ParseDecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::size_t CopyString(std::string_view text, std::span<char> buffer) {
  if (buffer.empty()) return 0;
  const std::size_t length = ShiftJisPrefixLength(text, buffer.size() - 1);
  std::copy_n(text.data(), length, buffer.data());
  buffer[length] = '\0';
  return length;
}

// Layout: name0 NUL name1 NUL ... NUL, and NUL NUL for an empty list. When it does not fit, the first
// size - 2 bytes are kept (a cut double-byte character is dropped) and two NULs close the buffer.
std::size_t CopyNameList(const std::vector<std::string>& names, std::span<char> buffer) {
  if (buffer.empty()) return 0;
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  if (list.empty() && buffer.size() >= 2) {
    buffer[0] = buffer[1] = '\0';
    return 0;
  }
  if (list.size() + 1 <= buffer.size()) {
    std::copy(list.begin(), list.end(), buffer.begin());
    buffer[list.size()] = '\0';
    return list.size();
  }
  if (buffer.size() == 1) {
    buffer[0] = '\0';
    return 0;
  }
  const std::size_t kept = buffer.size() - 2;
  std::fill(buffer.begin(), buffer.end(), '\0');
  std::copy_n(list.data(), ShiftJisPrefixLength(list, kept), buffer.data());
  return kept;
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                                  const std::filesystem::path& file) {
  if (key.empty()) return defaultValue;
  const IniFile ini = LoadOrEmpty(file);
  const std::string* value = ini.FindValue(section, key);
  if (value == nullptr || value->empty()) return defaultValue;
  return ParseDecimalPrefix(*value);
}

std::size_t GetPrivateProfileString(std::optional<std::string_view> section,
                                    std::optional<std::string_view> key,
                                    std::optional<std::string_view> defaultValue, std::span<char> buffer,
                                    const std::filesystem::path& file) {
  const IniFile ini = LoadOrEmpty(file);
  if (!section) return CopyNameList(ini.SectionNames(), buffer);
  if (!key) return CopyNameList(ini.KeyNames(*section), buffer);
  const std::string* value = key->empty() ? nullptr : ini.FindValue(*section, *key);
  if (value != nullptr) return CopyString(*value, buffer);
  return CopyString(TrimTrailingBlanks(defaultValue.value_or("")), buffer);
}

}  // namespace vemra::platform
