#include "host/crash/process_memory_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Brel {

namespace {

// Parses hexadecimal digits at the front of `text`, consuming them.
std::uintptr_t TakeHex(std::string_view& text) {
  std::uintptr_t value = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + std::uintptr_t(digit);
  }
  text.remove_prefix(i);
  return value;
}

// Drops the next space-separated field and the spaces after it.
void SkipField(std::string_view& text) {
  const std::size_t space = text.find(' ');
  text.remove_prefix(space == std::string_view::npos ? text.size() : space);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

bool IsModulePath(std::string_view path) {
  return (!path.empty() && path.front() == '/') || path == "[vdso]";
}

}  // namespace

void ProcessMemoryMap::AddLine(std::string_view line) {
  if (mappingCount_ == kMaxMappings) return;
  Mapping mapping{};
  mapping.start = TakeHex(line);
  if (line.empty() || line.front() != '-') return;
  line.remove_prefix(1);
  mapping.end = TakeHex(line);
  SkipField(line);
  mapping.readable = !line.empty() && line.front() == 'r';
  for (int field = 0; field < 4; ++field) SkipField(line);  // perms, offset, device, inode
  const std::size_t length = std::min(line.size(), kPathStorage - pathsUsed_);
  std::memcpy(paths_ + pathsUsed_, line.data(), length);
  mapping.pathOffset = std::uint32_t(pathsUsed_);
  mapping.pathLength = std::uint32_t(length);
  pathsUsed_ += length;
  if (mapping.end > mapping.start) mappings_[mappingCount_++] = mapping;
}

bool ProcessMemoryMap::Read() {
  mappingCount_ = 0;
  pathsUsed_ = 0;
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Lines are gathered in `line`; one longer than it (a path near PATH_MAX) is cut short.
  char chunk[4096];
  char line[4400];
  std::size_t lineLength = 0;
  bool ok = true;
  for (;;) {
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ok = count == 0;
      break;
    }
    for (ssize_t i = 0; i < count; ++i) {
      if (chunk[i] == '\n') {
        AddLine({line, lineLength});
        lineLength = 0;
      } else if (lineLength < sizeof line) {
        line[lineLength++] = chunk[i];
      }
    }
  }
  if (lineLength > 0) AddLine({line, lineLength});
  close(fd);
  return ok && mappingCount_ > 0;
}

bool ProcessMemoryMap::FindModule(std::uintptr_t address, Module& module) const {
  std::size_t holder = mappingCount_;
  for (std::size_t i = 0; i < mappingCount_ && holder == mappingCount_; ++i) {
    const Mapping& m = mappings_[i];
    if (address >= m.start && address < m.end && IsModulePath(PathOf(m))) holder = i;
  }
  if (holder == mappingCount_) return false;
  // A loaded image is a run of back-to-back mappings of one file (the list is in address order);
  // other mappings of the same file elsewhere, such as one made to read its symbols, are not part of it.
  const std::string_view path = PathOf(mappings_[holder]);
  std::size_t first = holder;
  while (first > 0 && mappings_[first - 1].end == mappings_[first].start &&
         PathOf(mappings_[first - 1]) == path) {
    --first;
  }
  std::size_t last = holder;
  while (last + 1 < mappingCount_ && mappings_[last + 1].start == mappings_[last].end &&
         PathOf(mappings_[last + 1]) == path) {
    ++last;
  }
  module.path = path;
  module.first = mappings_[first].start;
  module.last = mappings_[last].end - 1;
  return true;
}

bool ProcessMemoryMap::IsReadable(std::uintptr_t address, std::size_t size) const {
  // Walk forward through adjacent readable mappings until the range is covered.
  std::uintptr_t next = address;
  const std::uintptr_t end = address + size;
  if (end < address) return false;
  while (next < end) {
    const Mapping* holder = nullptr;
    for (std::size_t i = 0; i < mappingCount_ && holder == nullptr; ++i) {
      if (next >= mappings_[i].start && next < mappings_[i].end) holder = &mappings_[i];
    }
    if (holder == nullptr || !holder->readable) return false;
    next = holder->end;
  }
  return true;
}

}  // namespace Brel
