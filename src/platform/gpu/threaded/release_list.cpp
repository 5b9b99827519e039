#include "platform/gpu/threaded/release_list.h"

#include <algorithm>

namespace vemra::gpu::threaded {

void ReleaseList::Add(std::shared_ptr<void> object) {
  std::unique_lock lock(mutex_);
  if (queue_ == nullptr) {
    lock.unlock();
    return;  // `object` goes here
  }
  entries_.push_back({queue_->Position(), std::move(object)});
  any_.store(true, std::memory_order_release);
}

void ReleaseList::DropUpTo(uint64_t position) {
  if (!any_.load(std::memory_order_acquire)) return;
  std::vector<Entry> due;
  {
    std::lock_guard lock(mutex_);
    // Positions are read under the lock, so entries are in order.
    const auto end = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.position > position; });
    due.assign(std::make_move_iterator(entries_.begin()), std::make_move_iterator(end));
    entries_.erase(entries_.begin(), end);
    any_.store(!entries_.empty(), std::memory_order_relaxed);
  }
  // Dropped outside the lock: destructors may take a while.
}

void ReleaseList::Close() {
  std::vector<Entry> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(entries_);
    queue_ = nullptr;
    any_.store(false, std::memory_order_relaxed);
  }
}

}  // namespace vemra::gpu::threaded
