#include "host/bridge/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_names.h"

namespace Qel {

file_handle::Descriptor::~Descriptor() { ::close(fd); }

file_handle::file_handle(const char* name, int flags, mode_t mode) {
  if (name == nullptr) return;
  const std::optional<std::string> path = vemra::platform::ResolveEngineName(name);
  if (!path || path->empty()) return;
  int fd;
  do {
    fd = ::open(path->c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) descriptor_ = std::make_shared<Descriptor>(fd);
}

bool file_handle::IsRegularFile() const {
  struct stat status;
  return descriptor_ && ::fstat(descriptor_->fd, &status) == 0 && S_ISREG(status.st_mode);
}

std::uint32_t file_handle::Read(void* buffer, std::uint32_t bytes) {
  if (!IsRegularFile()) return 0;
  auto* at = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < bytes) {
    const ssize_t got = ::read(descriptor_->fd, at + done, bytes - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

std::uint32_t file_handle::Write(const void* buffer, std::uint32_t bytes) {
  if (!IsRegularFile()) return 0;
  const auto* at = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  // write(2) may take only part of the bytes; the rest is offered again until the file refuses.
  while (done < bytes) {
    const ssize_t put = ::write(descriptor_->fd, at + done, bytes - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::uint32_t>(put);
  }
  return done;
}

std::int64_t file_handle::Seek(std::int64_t distance, int method) {
  if (!descriptor_ || (method != SEEK_SET && method != SEEK_CUR && method != SEEK_END)) return -1;
  return ::lseek(descriptor_->fd, static_cast<off_t>(distance), method);
}

std::int64_t file_handle::Tell() { return Seek(0, SEEK_CUR); }

std::int64_t file_handle::Size() {
  struct stat status;
  if (!descriptor_ || ::fstat(descriptor_->fd, &status) != 0) return -1;
  return status.st_size;
}

}  // namespace Qel
