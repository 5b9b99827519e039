#pragma once

// Backend objects whose stand-ins died, kept until the render thread has run every command published
// before they died: those commands may still name them.

#include "platform/gpu/threaded/command_queue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vemra::gpu::threaded {

class ReleaseList {
 public:
  explicit ReleaseList(const CommandQueue& queue) : queue_(&queue) {}

  // Any thread: keeps `object` until the render thread has run the queue as far as it is published
  // now. After Close it is dropped at once.
  void Add(std::shared_ptr<void> object);
  // Render thread: drops what waits for commands up to `position`, which have run.
  void DropUpTo(uint64_t position);
  // Render thread, when the queue has run to its end: drops everything; later Adds drop at once.
  void Close();

 private:
  struct Entry {
    uint64_t position;
    std::shared_ptr<void> object;
  };
  std::mutex mutex_;
  const CommandQueue* queue_;  // null once closed
  std::vector<Entry> entries_;
  std::atomic<bool> any_ = false;
};

}  // namespace vemra::gpu::threaded
