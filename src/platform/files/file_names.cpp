#include "platform/files/file_names.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vemra::platform {

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One whole-string conversion through iconv. Descriptors are opened per call: names are converted
// once per file open, and an iconv descriptor must not be shared between threads.
std::optional<std::string> Convert(std::string_view text, const char* from, const char* to) {
  iconv_t descriptor = iconv_open(to, from);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(descriptor, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(descriptor);
  // EILSEQ (unmapped), EINVAL (a lead byte cut off at the end) and E2BIG all fail the whole name.
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// In UTF-8 a byte below 0x80 is always a character of its own, so separators can be swapped there
// without looking at Shift-JIS lead bytes.
void ReplaceByte(std::string& text, char from, char to) { std::replace(text.begin(), text.end(), from, to); }

bool PathExists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// The entry of `folder` whose name equals `component` ignoring ASCII case. Several candidates (a
// case-sensitive file system may hold both a.png and A.PNG) resolve to the smallest name, so the
// choice does not depend on directory order.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view component) {
  DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (EqualsIgnoringAsciiCase(name, component) && (!best || name < *best)) best = std::string(name);
  }
  closedir(directory);
  return best;
}

std::vector<std::string_view> SplitOnSlash(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::string> EngineNameToNativeSpelling(std::string_view engineName) {
  std::optional<std::string> native =
      IsAscii(engineName) ? std::optional<std::string>(engineName) : Convert(engineName, "CP932", "UTF-8");
  if (native) ReplaceByte(*native, '\\', '/');
  return native;
}

std::optional<std::string> ResolveEngineName(std::string_view engineName) {
  std::optional<std::string> native = EngineNameToNativeSpelling(engineName);
  if (!native || native->empty() || PathExists(*native)) return native;

  // Rebuild the path component by component. Empty components (a leading `/`, doubled separators) and
  // `.`/`..` are kept as written; a component that matches nothing ends the lookup and the rest of the
  // path is kept as converted.
  const std::vector<std::string_view> parts = SplitOnSlash(*native);
  std::string resolved;
  bool searching = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    std::string next = resolved;
    if (i > 0) next += '/';
    if (searching && !part.empty() && part != "." && part != "..") {
      const std::string exact = next + std::string(part);
      if (PathExists(exact)) {
        next = exact;
      } else if (std::optional<std::string> match =
                     FindIgnoringCase(resolved.empty() && i > 0 ? "/" : resolved, part)) {
        next += *match;
      } else {
        next += part;
        searching = false;
      }
    } else {
      next += part;
    }
    resolved = std::move(next);
  }
  return resolved;
}

std::optional<std::string> NativeNameToEngineName(std::string_view nativeName) {
  // A Linux name may hold a `\`, which the engine would read as a separator.
  if (nativeName.find('\\') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> engine =
      IsAscii(nativeName) ? std::optional<std::string>(nativeName) : Convert(nativeName, "UTF-8", "CP932");
  // CP932 trail bytes start at 0x40, so a 0x2F byte is always a real `/`.
  if (engine) ReplaceByte(*engine, '/', '\\');
  return engine;
}

}  // namespace vemra::platform
