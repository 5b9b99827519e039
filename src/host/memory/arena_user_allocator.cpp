#include "host/memory/arena_user_allocator.h"

#include "host/memory/allocator.h"

namespace Brel {

char* ArenaUserAllocator::malloc(size_type bytes) {
  return static_cast<char*>(Allocator::Alloc(Allocator::kStl, bytes));
}

char* ArenaUserAllocator::AlignedMalloc(size_type bytes, size_type alignment) {
  return static_cast<char*>(Allocator::Alloc(Allocator::kStl, bytes, alignment));
}

void ArenaUserAllocator::free(char* block) { Allocator::Free(block, Allocator::kStl); }

}  // namespace Brel
