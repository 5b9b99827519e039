#pragma once

// The single-instance guard (the stand-in for a named mutex).
//
// Protocol: <folder>/<name>.lock is opened (created with mode 0600 when missing) and locked with
// flock(LOCK_EX | LOCK_NB). The kernel releases the lock when the descriptor closes, including when the
// process dies, so a crashed instance never leaves a stale lock. The file stays in place: removing it
// would race with another instance that has just opened it.

#include <filesystem>
#include <string>
#include <string_view>

namespace vemra::platform {

class SingleInstanceLock {
 public:
  enum class Status {
    Acquired,       // this object holds the lock until it is destroyed
    HeldElsewhere,  // another open lock file (another running instance) holds it
    Failed,         // the lock file could not be opened or locked; Error() says why
  };

  // Locks "<name>.lock" in the user's runtime folder (runtime_folder.h).
  static SingleInstanceLock Acquire(std::string_view name);
  // Locks "<name>.lock" in folder. name must be non-empty and hold no '/'.
  static SingleInstanceLock AcquireIn(const std::filesystem::path& folder, std::string_view name);

  SingleInstanceLock(SingleInstanceLock&& other) noexcept;
  SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  ~SingleInstanceLock();

  Status GetStatus() const { return status_; }
  bool Held() const { return status_ == Status::Acquired; }
  const std::string& Error() const { return error_; }

 private:
  SingleInstanceLock(Status status, int descriptor, std::string error);
  void Release();

  Status status_;
  int descriptor_;
  std::string error_;
};

}  // namespace vemra::platform
