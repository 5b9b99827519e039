#pragma once
// Block source for boost.pool: every pool of the engine takes its blocks from the "stl" arena. A pool
// whose chunks need wider alignment than the arena's own takes its blocks from AlignedArenaUserAllocator.
#include <cstddef>

namespace Brel {

struct ArenaUserAllocator {
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;

  static char* malloc(size_type bytes);
  static void free(char* block);
  // A block starting on a multiple of `alignment` (a power of two).
  static char* AlignedMalloc(size_type bytes, size_type alignment);
};

template <std::size_t kAlignment>
struct AlignedArenaUserAllocator {
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;

  static char* malloc(size_type bytes) { return ArenaUserAllocator::AlignedMalloc(bytes, kAlignment); }
  static void free(char* block) { ArenaUserAllocator::free(block); }
};

}  // namespace Brel
