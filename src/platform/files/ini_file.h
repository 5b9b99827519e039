#pragma once

// An INI file, read the way the Windows profile functions read one.
//
//   [Section]        a header; the name runs to the first ']' (or to the line's end), blanks trimmed
//   key = value      the first '=' splits the line; key and value are trimmed of spaces and tabs
//   ; comment        a line whose first non-blank character is ';'
//
// A ';' after a value belongs to the value. Blank lines, lines without '=' and entries before the first
// header are ignored. Line ends may be "\n" or "\r\n". A value wholly enclosed in one matching pair of
// quotes ("..." or '...') loses that pair. Section and key names compare case-insensitively (ASCII
// letters; Shift-JIS double-byte characters compare exactly). A header that repeats an earlier name
// continues that section, and the first occurrence of a key wins. Bytes pass through untouched.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::platform {

class IniFile {
 public:
  static IniFile Parse(std::string_view text);

  // nullopt when the file cannot be read (missing, a folder, no permission).
  static std::optional<IniFile> Load(const std::filesystem::path& path);

  // The value of key in section, or nullptr when either is missing.
  const std::string* FindValue(std::string_view section, std::string_view key) const;

  // Section names in the order they first appear, as spelled there.
  std::vector<std::string> SectionNames() const;

  // Key names of section in file order, as spelled at their first occurrence; empty when the section
  // is missing.
  std::vector<std::string> KeyNames(std::string_view section) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  // Index of the section called name, or sections_.size() when there is none.
  std::size_t SectionIndex(std::string_view name) const;
  const Section* FindSection(std::string_view name) const;
  Section& SectionNamed(std::string_view name);

  std::vector<Section> sections_;
};

}  // namespace vemra::platform
