#pragma once

// The effects engine's object model. Every engine class derives from Object, so any of them can be
// deleted through an Object pointer; every process-wide service derives from Singleton, whose lock is
// re-entrant for the thread that holds it (code under the lock may call other locking members).

#include <mutex>

namespace Ov {

class Object {
 public:
  Object() = default;
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

class Singleton : public Object {
 public:
  using Guard = std::lock_guard<std::recursive_mutex>;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  std::recursive_mutex& mutex() { return mutex_; }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace Ov
