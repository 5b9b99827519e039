#include "platform/services/single_instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

#include "platform/system/runtime_folder.h"

namespace vemra::platform {

SingleInstanceLock::SingleInstanceLock(Status status, int descriptor, std::string error)
    : status_(status), descriptor_(descriptor), error_(std::move(error)) {}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : status_(other.status_),
      descriptor_(std::exchange(other.descriptor_, -1)),
      error_(std::move(other.error_)) {
  other.status_ = Status::Failed;
}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    status_ = std::exchange(other.status_, Status::Failed);
    descriptor_ = std::exchange(other.descriptor_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

void SingleInstanceLock::Release() {
  if (descriptor_ >= 0) close(descriptor_);  // closing the descriptor drops the flock
  descriptor_ = -1;
}

SingleInstanceLock SingleInstanceLock::Acquire(std::string_view name) {
  std::string error;
  const auto folder = UserRuntimeFolder(error);
  if (!folder) return SingleInstanceLock(Status::Failed, -1, error);
  return AcquireIn(*folder, name);
}

SingleInstanceLock SingleInstanceLock::AcquireIn(const std::filesystem::path& folder, std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return SingleInstanceLock(Status::Failed, -1, "invalid lock name \"" + std::string(name) + "\"");
  }
  const std::filesystem::path file = folder / (std::string(name) + ".lock");
  const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    return SingleInstanceLock(Status::Failed, -1, "cannot open " + file.string() + ": " + strerror(errno));
  }
  int result;
  do {
    result = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return SingleInstanceLock(Status::Acquired, descriptor, {});
  const int lockError = errno;
  close(descriptor);
  if (lockError == EWOULDBLOCK) return SingleInstanceLock(Status::HeldElsewhere, -1, {});
  return SingleInstanceLock(Status::Failed, -1, "cannot lock " + file.string() + ": " + strerror(lockError));
}

}  // namespace vemra::platform
