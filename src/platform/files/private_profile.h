#pragma once

// Stand-ins for the Windows GetPrivateProfileInt / GetPrivateProfileString calls, over IniFile (see
// ini_file.h for the file syntax). `file` is a Linux path: convert an engine name (backslashes,
// Shift-JIS) at the file-name boundary first. The file is read afresh on every call; a file that
// cannot be read behaves like an empty one. Names and values are Shift-JIS bytes, passed untouched.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace vemra::platform {

// The integer value of key in section, or defaultValue when the file, section or key is missing or
// the value is empty. The value is read like a decimal prefix: optional blanks, an optional sign, then
// decimal digits up to the first other character ("0x1F" gives 0, "12abc" gives 12). A value with no
// digits gives 0. Digits beyond 32 bits wrap modulo 2^32, as on Windows.
std::int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                                  const std::filesystem::path& file);

// Copies into buffer and returns the number of bytes copied, not counting the terminating NUL.
//
// With a section and a key: copies the value, or defaultValue (nullopt counts as "", trailing blanks
// removed) when the file, the section or the key is missing or the key is "". A value too long for the
// buffer is cut to buffer.size() - 1 bytes and NUL-terminated; the cut never splits a double-byte
// character, so the result may be one byte shorter.
//
// With no section: the section names; with a section but no key: the key names of that section. Names
// are listed each followed by a NUL, and the list ends with a further NUL ("a\0b\0\0", returning 4).
// A list too long for the buffer is cut to buffer.size() - 2 bytes followed by two NULs, and the call
// returns buffer.size() - 2. A missing file or section gives an empty list (two NULs, returning 0).
//
// An empty buffer is left alone and 0 returned; a buffer of one byte gets a single NUL.
std::size_t GetPrivateProfileString(std::optional<std::string_view> section,
                                    std::optional<std::string_view> key,
                                    std::optional<std::string_view> defaultValue, std::span<char> buffer,
                                    const std::filesystem::path& file);

}  // namespace vemra::platform
