#pragma once
// A batch of round trips that the transport's threads (or ENet's) count down while the benchmark's
// thread waits for the last.
#include <condition_variable>
#include <mutex>

class TripBatch {
 public:
  void Start(int trips) {
    std::lock_guard guard(lock_);
    left_ = trips;
  }
  // Counts one trip; true while the batch goes on.
  bool Count() {
    std::lock_guard guard(lock_);
    if (--left_ > 0) return true;
    done_.notify_all();
    return false;
  }
  void Wait() {
    std::unique_lock guard(lock_);
    done_.wait(guard, [this] { return left_ <= 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  int left_ = 0;
};
