#pragma once
// Brel::TPoolAllocator<T>: the allocator handed to std::allocate_shared for engine objects. Each element
// type (for allocate_shared, the shared block: control block plus object) has one boost.pool singleton
// pool of chunks of its size rounded up to its alignment (at least 4), growing by blocks of 32 chunks and
// more, fed from the "stl" arena. Chunks go back to their pool's free list, never to the arena.
//
// Each pool has its own mutex, so the game thread and background loads on the job thread may take and
// return chunks at the same time.
#include <algorithm>
#include <boost/pool/singleton_pool.hpp>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>

#include "host/allocator.h"
#include "host/arena_user_allocator.h"

namespace Brel {

template <typename T>
class TPoolAllocator {
 public:
  using value_type = T;

  TPoolAllocator() noexcept = default;
  template <typename U>
  TPoolAllocator(const TPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    void* block = n == 1 ? Pool::malloc() : AllocateArray(n);
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t n) noexcept {
    if (n == 1)
      Pool::free(block);
    else
      Allocator::Free(block, Allocator::kStl);
  }

  template <typename U>
  bool operator==(const TPoolAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static_assert(alignof(T) <= RegionHeap::kAlignment, "pool chunks are aligned to at most 32 bytes");
  struct PoolTag {};
  static constexpr std::size_t kChunkAlignment = std::max<std::size_t>(4, alignof(T));
  static constexpr unsigned kChunkSize =
      static_cast<unsigned>((sizeof(T) + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment);
  using Pool = boost::singleton_pool<PoolTag, kChunkSize, ArenaUserAllocator, std::mutex, 32, 0>;

  // Several elements at once (a container of T, not a shared object) do not fit a chunk.
  static void* AllocateArray(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
    return Allocator::Alloc(Allocator::kStl, n * sizeof(T));
  }
};

}  // namespace Brel
