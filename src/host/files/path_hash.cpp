#include "host/files/path_hash.h"

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/files/file_names.h"

namespace Brel {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Reads the eight nibble letters of the `?xxxxxxxx` form; false when one is outside g..v.
bool ReadSpelledSeed(const char* letters, std::uint32_t* value) {
  std::uint32_t result = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = letters[i];
    if (c < 'g' || c > 'v') return false;
    result = (result << 4) | static_cast<std::uint32_t>(c - 'g');
  }
  *value = result;
  return true;
}

}  // namespace

bool IsNameLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }

std::uint32_t NormalizePath(char* destination, const char* source, std::uint32_t length) {
  std::uint32_t in = 0;
  std::uint32_t out = 0;
  while (in < length) {
    const char c = source[in];
    const auto byte = static_cast<unsigned char>(c);
    if (IsNameLeadByte(byte)) {
      destination[out++] = c;
      if (++in < length) destination[out++] = source[in++];  // a lead byte cut off at the end stays alone
    } else if (IsSeparator(c)) {
      destination[out++] = '\\';
      in += (in + 1 < length && IsSeparator(source[in + 1])) ? 2 : 1;
    } else {
      destination[out++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      ++in;
    }
  }
  destination[out] = '\0';
  return out;
}

std::uint32_t HashPath(const char* text, std::uint32_t length, std::uint32_t seed) {
  if (length == 0 || length >= kMaxPathLength) return 0;
  std::uint32_t spelled = 0;
  if (text[0] == '?' && length >= 9 && ReadSpelledSeed(text + 1, &spelled)) {
    return length == 9 ? spelled : HashPath(text + 9, length - 9, spelled);
  }
  // A `?` name that is too short or holds other letters is hashed as an ordinary name.
  char normalised[kMaxPathLength];
  const std::uint32_t count = NormalizePath(normalised, text, length);
  std::uint32_t hash = seed;
  for (std::uint32_t i = 0; i < count; ++i) {
    hash = (hash ^
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(normalised[i])))) *
           kFnvPrime;
  }
  return hash;
}

std::string_view DropDotPrefix(std::string_view name) {
  if (name.size() > 1 && name[0] == '.' && IsSeparator(name[1])) name.remove_prefix(2);
  return name;
}

std::uint32_t HashFileName(const char* name) {
  if (name == nullptr) return 0;
  const std::string_view rest = DropDotPrefix(name);
  if (rest.size() >= kMaxPathLength) return 0;
  return HashPath(rest.data(), static_cast<std::uint32_t>(rest.size()), kFnvOffsetBasis);
}

std::uint32_t HashDirectory(const char* text, std::uint32_t length) {
  if (text == nullptr || length == 0 || length >= kMaxPathLength) return 0;
  // One spare byte: a 259-byte folder name still gets its separator appended.
  char normalised[kMaxPathLength + 1];
  std::uint32_t count = NormalizePath(normalised, text, length);
  if (count == 0 || normalised[count - 1] != '\\') normalised[count++] = '\\';
  return Fnv1a32(normalised, count);
}

std::uint32_t Fnv1a32(const void* bytes, std::uint32_t length, std::uint32_t seed) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::uint32_t hash = seed;
  for (std::uint32_t i = 0; i < length; ++i) hash = (hash ^ data[i]) * kFnvPrime;
  return hash;
}

bool IsDirectory(const char* path) {
  if (path == nullptr) return false;
  const std::optional<std::string> native = vemra::platform::ResolveEngineName(path);
  struct stat status;
  return native && !native->empty() && ::stat(native->c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace Brel
