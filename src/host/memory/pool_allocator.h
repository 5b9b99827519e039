#pragma once
// Brel::TPoolAllocator<T>: the allocator handed to std::allocate_shared for engine objects. Each element
// type (for allocate_shared, the shared block: control block plus object) has one boost.pool singleton
// pool of chunks of its size rounded up to its alignment (at least 4, at most 64), growing by blocks of 32
// chunks and more, fed from the "stl" arena. Chunks go back to their pool, never to the arena.
//
// The game thread and background loads on the job thread take and return chunks at the same time, so
// each thread keeps a few free chunks of every pool it uses in a list of its own and goes to the pool,
// under the pool's mutex, only to take or return a batch. A chunk freed on another thread than the one
// that took it simply joins the freeing thread's list. When a thread ends, its chunks go back to the pool.
#include <algorithm>
#include <boost/pool/detail/mutex.hpp>
#include <boost/pool/singleton_pool.hpp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>

#include "host/memory/allocator.h"
#include "host/memory/arena_user_allocator.h"

namespace Brel {

namespace pool_detail {

// One thread's free chunks of one pool: a stack linked through each chunk's first word.
struct ThreadChunks {
  enum State : std::uint8_t { kUnused, kOpen, kClosed };  // kClosed: the thread is ending
  void* head = nullptr;
  std::uint32_t count = 0;
  State state = kUnused;
};

// `Pool` is a boost singleton_pool without a lock of its own; every use of it holds `mutex_`.
template <typename Pool>
class ChunkCache {
 public:
  static void* Take() {
    if (chunks_.head) [[likely]]
      return Pop();
    return TakeBatch();
  }

  static void Give(void* chunk) {
    if (chunks_.state != ThreadChunks::kOpen) [[unlikely]] {
      GiveOutsideList(chunk);
      return;
    }
    Push(chunk);
    if (chunks_.count > kMostKept) [[unlikely]]
      ReturnChunks(kBatch);
  }

 private:
  static constexpr std::uint32_t kBatch = 32;
  static constexpr std::uint32_t kMostKept = 4 * kBatch;

  static void*& NextOf(void* chunk) { return *static_cast<void**>(chunk); }
  static void Push(void* chunk) {
    NextOf(chunk) = chunks_.head;
    chunks_.head = chunk;
    ++chunks_.count;
  }
  // The list must not be empty.
  static void* Pop() {
    void* chunk = chunks_.head;
    chunks_.head = NextOf(chunk);
    --chunks_.count;
    return chunk;
  }

  // Returns the thread's chunks when the thread ends; made on the thread's first slow-path call.
  struct ThreadEnd {
    ThreadEnd() { chunks_.state = ThreadChunks::kOpen; }
    ~ThreadEnd() {
      ReturnChunks(chunks_.count);
      chunks_.state = ThreadChunks::kClosed;
    }
  };
  static void OpenList() {
    static thread_local ThreadEnd end;
    (void)end;
  }

  [[gnu::noinline]] static void* TakeBatch() {
    if (chunks_.state == ThreadChunks::kUnused) OpenList();
    std::lock_guard lock(mutex_);
    if (chunks_.state == ThreadChunks::kClosed) return Pool::malloc();
    for (std::uint32_t i = 0; i < kBatch; ++i) {
      void* chunk = Pool::malloc();
      if (!chunk) break;
      Push(chunk);
    }
    return chunks_.head ? Pop() : nullptr;
  }

  [[gnu::noinline]] static void GiveOutsideList(void* chunk) {
    if (chunks_.state == ThreadChunks::kUnused) {
      OpenList();
      Give(chunk);
      return;
    }
    std::lock_guard lock(mutex_);
    Pool::free(chunk);
  }

  [[gnu::noinline]] static void ReturnChunks(std::uint32_t count) {
    std::lock_guard lock(mutex_);
    for (; count > 0 && chunks_.head; --count) Pool::free(Pop());
  }

  static inline thread_local constinit ThreadChunks chunks_{};
  static inline std::mutex mutex_;
};

}  // namespace pool_detail

template <typename T>
class TPoolAllocator {
 public:
  using value_type = T;

  TPoolAllocator() noexcept = default;
  template <typename U>
  TPoolAllocator(const TPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    void* block = n == 1 ? Chunks::Take() : AllocateArray(n);
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t n) noexcept {
    if (n == 1)
      Chunks::Give(block);
    else
      Allocator::Free(block, Allocator::kStl);
  }

  template <typename U>
  bool operator==(const TPoolAllocator<U>&) const noexcept {
    return true;
  }

 private:
  // A cache line: objects aligned to one keep their fields on known lines.
  static_assert(alignof(T) <= 64, "pool chunks are aligned to at most 64 bytes");
  struct PoolTag {};
  static constexpr std::size_t kChunkAlignment = std::max<std::size_t>(4, alignof(T));
  static constexpr unsigned kChunkSize =
      static_cast<unsigned>((sizeof(T) + kChunkAlignment - 1) / kChunkAlignment * kChunkAlignment);
  // Chunks follow one another from the start of their block, so a block aligned as the chunks are keeps
  // every chunk aligned.
  using BlockSource = std::conditional_t<(kChunkAlignment > RegionHeap::kAlignment),
                                         AlignedArenaUserAllocator<kChunkAlignment>, ArenaUserAllocator>;
  // The pool spaces its chunks by at least a pointer, which the free lists link through.
  using Pool =
      boost::singleton_pool<PoolTag, kChunkSize, BlockSource, boost::details::pool::null_mutex, 32, 0>;
  using Chunks = pool_detail::ChunkCache<Pool>;

  // Several elements at once (a container of T, not a shared object) do not fit a chunk.
  static void* AllocateArray(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
    return Allocator::Alloc(Allocator::kStl, n * sizeof(T),
                            std::max(kChunkAlignment, RegionHeap::kAlignment));
  }
};

}  // namespace Brel
