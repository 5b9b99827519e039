#include "host/files/file_hooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/files/file_names.h"

namespace Brel::FileHooks {

namespace {

constexpr FileHandle kInvalid = -1;
constexpr std::uint32_t kError = 0xFFFFFFFFu;

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

FileHandle OpenForReading(const char* name) {
  if (name == nullptr) return kInvalid;
  const std::optional<std::string> path = vemra::platform::ResolveEngineName(name);
  if (!path || path->empty()) return kInvalid;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kInvalid;
  // Only regular files are data; a folder opened by name is refused like on the original platform.
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return kInvalid;
  }
  return fd;
}

bool ReadFully(FileHandle handle, void* destination, std::uint32_t count, std::uint32_t* got) {
  std::uint32_t total = 0;
  bool ok = true;
  while (total < count) {
    const ssize_t n = ::read(Descriptor(handle), static_cast<char*>(destination) + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    total += static_cast<std::uint32_t>(n);
  }
  if (got != nullptr) *got = total;
  return ok;
}

std::uint32_t SeekTo(FileHandle handle, std::int32_t distance, std::int32_t origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return 0;
  const off_t position = ::lseek(Descriptor(handle), distance, kWhence[origin]);
  return position < 0 ? kError : static_cast<std::uint32_t>(position);
}

std::uint32_t SizeOf(FileHandle handle) {
  struct stat status;
  if (::fstat(Descriptor(handle), &status) != 0) return kError;
  return static_cast<std::uint32_t>(status.st_size);
}

}  // namespace

std::function<FileHandle()> InvalidHandle;
std::function<bool(FileHandle)> IsValid;
std::function<FileHandle(const char*)> Open;
std::function<void(FileHandle)> Close;
std::function<bool(FileHandle, void*, std::uint32_t, std::uint32_t*)> Read;
std::function<std::uint32_t(FileHandle, std::int32_t, std::int32_t)> Seek;
std::function<std::uint32_t(FileHandle)> Size;
std::function<std::uint32_t(FileHandle)> Tell;

void InstallDefaults() {
  InvalidHandle = [] { return kInvalid; };
  IsValid = [](FileHandle handle) { return handle != kInvalid; };
  Open = OpenForReading;
  Close = [](FileHandle handle) { ::close(Descriptor(handle)); };
  Read = ReadFully;
  Seek = SeekTo;
  Size = SizeOf;
  Tell = [](FileHandle handle) { return SeekTo(handle, 0, 1); };
}

namespace {

// The defaults are in place before main runs, so readers built during static initialisation of other
// translation units only depend on this one having been initialised first.
const bool kDefaultsInstalled = (InstallDefaults(), true);

}  // namespace

}  // namespace Brel::FileHooks
