#include "platform/system/huge_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace vemra::platform {

void* AllocateHugePages(std::size_t bytes) {
  // At least one page: a block of nothing is still a block to free.
  const std::size_t pages = bytes == 0 ? 1 : (bytes + kHugePageBytes - 1) / kHugePageBytes;
  const std::size_t rounded = pages * kHugePageBytes;
  void* block = std::aligned_alloc(kHugePageBytes, rounded);
  if (block == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only advice: plain pages serve where the system has no huge ones.
  madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeHugePages(void* block) { std::free(block); }

}  // namespace vemra::platform
