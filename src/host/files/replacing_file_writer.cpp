#include "host/files/replacing_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files/file_names.h"

namespace Torvan {

namespace {

bool WriteAll(int descriptor, const char* data, std::size_t size) {
  while (size != 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Opens a temporary file next to `target` that no other save uses; -1 when none can be created.
int CreateTemporaryFile(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Makes the rename itself durable; a failure here leaves a complete file either way.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

bool ReplaceFileContents(std::string_view engineName, const void* data, std::size_t size) {
  const std::optional<std::string> target = vemra::platform::ResolveEngineName(engineName);
  if (!target || target->empty()) return false;
  std::string temporary;
  const int descriptor = CreateTemporaryFile(*target, temporary);
  if (descriptor < 0) return false;
  bool written = WriteAll(descriptor, static_cast<const char*>(data), size) && ::fsync(descriptor) == 0;
  written = (::close(descriptor) == 0) && written;
  if (!written || std::rename(temporary.c_str(), target->c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(*target);
  return true;
}

}  // namespace Torvan
