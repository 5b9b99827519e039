#pragma once

// Engine objects held by std::shared_ptr take object and control block from the per-type pools.

#include "host/memory/pool_allocator.h"

#include <memory>

namespace Brel {

template <class T>
std::shared_ptr<T> MakePooled() {
  return std::allocate_shared<T>(TPoolAllocator<T>());
}

}  // namespace Brel
