#pragma once
// Block source for boost.pool: every pool of the engine takes its blocks from the "stl" arena.
#include <cstddef>

namespace Brel {

struct ArenaUserAllocator {
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;

  static char* malloc(size_type bytes);
  static void free(char* block);
};

}  // namespace Brel
