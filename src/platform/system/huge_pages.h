#pragma once
// Large blocks that the system backs with 2 MiB pages, where it gives them only on request. Memory
// walked or filled every frame pays a page walk every 4 KB on plain pages, and on a virtual machine
// those walks cost more than the accesses they serve.
#include <cstddef>
#include <new>

namespace vemra::platform {

inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// `bytes` rounded up to whole huge pages, starting on one, asked for as huge pages before anything
// touches it; null when the system refuses. Released with FreeHugePages.
void* AllocateHugePages(std::size_t bytes);
void FreeHugePages(void* block);

// A standard allocator whose blocks of a huge page or more come from AllocateHugePages, smaller ones
// from the heap.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePageBytes) return static_cast<T*>(::operator new(bytes));
    void* block = AllocateHugePages(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t n) {
    if (n * sizeof(T) < kHugePageBytes) return ::operator delete(block);
    FreeHugePages(block);
  }
  friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) { return true; }
  friend bool operator!=(const HugePageAllocator&, const HugePageAllocator&) { return false; }
};

}  // namespace vemra::platform
