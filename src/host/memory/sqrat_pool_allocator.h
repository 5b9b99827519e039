#pragma once
// Sqrat::PoolAllocator<T>: the allocator policy of the value classes. Each instance holds its value in
// a block of T's own pool: one boost singleton pool per element type, growing by chunks of which the
// first holds 32 blocks, free blocks kept in address order, chunk memory from the "stl" arena. The
// pools are not locked: only the thread that runs scripts makes and frees these instances.
#include <boost/pool/detail/mutex.hpp>
#include <boost/pool/singleton_pool.hpp>
#include <new>
#include <type_traits>

#include "host/memory/arena_user_allocator.h"
#include "sqrat/allocator.h"

namespace Sqrat {

namespace detail {

template <class T>
struct PoolStorage {
  // Blocks are 8-byte aligned (the pool's chunk granularity on a 32-byte aligned arena block).
  static_assert(alignof(T) <= 8, "pool blocks are aligned to 8 bytes");
  struct PoolTag {};
  using Pool = boost::singleton_pool<PoolTag, sizeof(T), Brel::ArenaUserAllocator,
                                     boost::details::pool::null_mutex, 32, 0>;

  template <class... A>
  static T* Make(const A&... args) {
    void* block = Pool::ordered_malloc();
    if (!block) throw std::bad_alloc();
    try {
      return new (block) T(args...);
    } catch (...) {
      Pool::ordered_free(block);
      throw;
    }
  }
  static void Free(T* object) {
    object->~T();
    Pool::ordered_free(object);
  }
};

}  // namespace detail

template <class T>
struct PoolAllocator : detail::OwningPolicy<T, detail::PoolStorage<T>> {};

}  // namespace Sqrat
