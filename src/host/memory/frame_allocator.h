#pragma once
// Brel::FrameAllocator: a bump allocator for data that lives for one frame. Its single block comes from
// the "system" arena at start-up; the update step rewinds it before the frame's work. Game thread only,
// no lock.
//
// A request that does not fit in what is left of the block fails: Allocate returns null and writes one
// line to the debug output, and the cursor stays put.
#include <cstddef>
#include <cstdint>
#include <new>

namespace Brel {

class FrameAllocator {
 public:
  static constexpr std::size_t kDefaultSize = 0x100000;  // 1 MB

  // Takes a block of `size` bytes from the "system" arena (returning any earlier block first).
  static bool Initialize(std::size_t size);
  // Returns the block to the "system" arena; the base becomes null.
  static void Finalize();

  // Returns the cursor and advances it by exactly `bytes`, after first moving it up to `alignment`
  // (1: no rounding). Null when the block is missing or too full.
  static void* Allocate(std::size_t bytes, std::size_t alignment = 1);
  static void Rewind();
  // Counts rewinds, and new or returned blocks: data made in the block is valid only while it holds.
  static std::uint64_t RewindCount();

  static std::byte* Base();
  static std::byte* Cursor();
  static std::size_t Capacity();
};

// Adapts the frame block to standard containers that live within one frame: deallocation does nothing,
// the memory comes back at the next rewind.
template <typename T>
class PerFrameAllocator {
 public:
  using value_type = T;

  PerFrameAllocator() noexcept = default;
  template <typename U>
  PerFrameAllocator(const PerFrameAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    void* block = n <= static_cast<std::size_t>(-1) / sizeof(T)
                      ? FrameAllocator::Allocate(n * sizeof(T), alignof(T))
                      : nullptr;
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T*, std::size_t) noexcept {}

  template <typename U>
  bool operator==(const PerFrameAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace Brel
