#pragma once

// Path normalisation and the 32-bit name hashes that identify files in packages, loose-folder rules
// and caches.
//
// Names are Shift-JIS byte strings. Normalising lowers A-Z, turns `/` into `\` and folds a doubled
// separator into one; a double-byte character (lead byte 0x81-0x9F or 0xE0-0xFF plus the byte after
// it) passes untouched, so a trail byte 0x5C or 0x41 is neither a separator nor a letter.
//
// Two FNV-1a variants exist and both are part of the package format:
//   Fnv1a32        bytes taken unsigned (folder hashes, content hashes);
//   HashPath       bytes sign-extended before the XOR (file names), so names with bytes >= 0x80 differ.
//
// HashPath also accepts a seed spelled in the name: `?` then eight letters g..v, one per nibble, most
// significant first (?gggggggh is 1). It stands for the hash state after a folder prefix whose text is
// not stored; the rest of the name is hashed from it.

#include <cstdint>
#include <string_view>

namespace Brel {

inline constexpr std::uint32_t kFnvOffsetBasis = 0x811C9DC5u;
inline constexpr std::uint32_t kFnvPrime = 16777619u;
// Names of this length or longer hash to 0 (the original path limit).
inline constexpr std::uint32_t kMaxPathLength = 260;

// The lead bytes NormalizePath pairs with the byte after them (0x81-0x9F, 0xE0-0xFF). It includes
// 0xFD-0xFF, which CP932 leaves unassigned, because existing name hashes were made that way.
bool IsNameLeadByte(unsigned char byte);

// Writes the normalised form of `source[0, length)` to `destination` followed by a zero byte and returns
// the bytes written (never more than `length`; `destination` needs length + 1 bytes).
std::uint32_t NormalizePath(char* destination, const char* source, std::uint32_t length);

// Sign-extended FNV-1a of the normalised text from `seed`; 0 for a length of 0 or >= 260.
std::uint32_t HashPath(const char* text, std::uint32_t length, std::uint32_t seed);

// HashPath from the basis after dropping one leading `./` or `.\`; 0 for null.
std::uint32_t HashFileName(const char* name);

// Fnv1a32 of the normalised folder name with a `\` appended when missing; 0 for a length of 0 or >= 260.
std::uint32_t HashDirectory(const char* text, std::uint32_t length);

std::uint32_t Fnv1a32(const void* bytes, std::uint32_t length, std::uint32_t seed = kFnvOffsetBasis);

// True only for an existing directory (engine name, resolved through the file-name boundary).
bool IsDirectory(const char* path);

// One leading `./` or `.\` removed (the relative-name prefix every lookup ignores).
std::string_view DropDotPrefix(std::string_view name);

}  // namespace Brel
