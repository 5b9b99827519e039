#pragma once

// Mesh nodes, subset records, skins and take nodes come one at a time from fixed-size pools: the chunk
// pools of Brel::TPoolAllocator (32 chunks a block, "stl" arena). A game-thread load and a job-thread
// load take and return chunks at once: the pools keep a free list per thread and lock only to move a
// batch, so both threads may use them.

#include "host/memory/allocator.h"
#include "host/memory/pool_allocator.h"

#include <memory>
#include <new>
#include <utility>

namespace Brel {

template <class T>
struct ObjectPool {
  template <class... A>
  static T* New(A&&... args) {
    TPoolAllocator<T> allocator;
    T* storage = allocator.allocate(1);
    try {
      return ::new (static_cast<void*>(storage)) T(std::forward<A>(args)...);
    } catch (...) {
      allocator.deallocate(storage, 1);
      throw;
    }
  }
  static void Delete(T* object) {
    if (!object) return;
    object->~T();
    TPoolAllocator<T>().deallocate(object, 1);
  }
};

// Objects of the "system" arena (vertex blocks, player nodes). Delete through a base pointer needs a
// virtual destructor and a base at offset 0 (single inheritance).
template <class T, class... A>
T* NewInSystemArena(A&&... args) {
  void* storage = Allocator::Alloc(Allocator::kSystem, sizeof(T), alignof(T) > 32 ? alignof(T) : 32);
  if (!storage) throw std::bad_alloc();
  try {
    return ::new (storage) T(std::forward<A>(args)...);
  } catch (...) {
    Allocator::Free(storage, Allocator::kSystem);
    throw;
  }
}

template <class T>
void DeleteInSystemArena(T* object) {
  if (!object) return;
  object->~T();
  Allocator::Free(static_cast<void*>(object), Allocator::kSystem);
}

}  // namespace Brel
