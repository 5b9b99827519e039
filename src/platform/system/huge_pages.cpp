#include "platform/system/huge_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace vemra::platform {

void* AllocateHugePages(std::size_t bytes) {
  const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = std::aligned_alloc(kHugePageBytes, rounded == 0 ? kHugePageBytes : rounded);
  if (block == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only advice: plain pages serve where the system has no huge ones.
  madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeHugePages(void* block) { std::free(block); }

}  // namespace vemra::platform
