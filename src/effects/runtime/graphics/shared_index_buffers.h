#pragma once

// Immutable index buffers that every task of one shape draws with (an ORB grid of given slices and
// stacks, say), made once rather than per task: the tasks hold them, the cache only finds them again.
// A buffer no task holds any longer is let go when the next one is made, so the cache stays as large as
// the shapes in use. Tasks may be made on more than one thread (sEffect::req guards its own lists), so
// the cache takes a lock; only task creation asks it.

#include "effects/runtime/gpu/buffers.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ov {

class cSharedIndexBuffers {
 public:
  using Buffer = std::shared_ptr<Halvex::CImmutableBuffer>;

  // The buffer filed under `key`; the first time, `build()` gives its 16-bit indices.
  template <class Build>
  Buffer get(std::uint64_t key, Build&& build) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_)
      if (entry.key == key) return entry.buffer;
    const std::vector<std::uint16_t> indices = build();
    Buffer made = Halvex::CreateImmutableBuffer(Halvex::kBindIndex, indices.data(),
                                                std::uint32_t(indices.size() * sizeof(std::uint16_t)));
    std::erase_if(entries_, [](const Entry& entry) { return entry.buffer.use_count() == 1; });
    entries_.push_back({key, made});
    return made;
  }

  std::size_t size() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    std::uint64_t key;
    Buffer buffer;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace Ov
