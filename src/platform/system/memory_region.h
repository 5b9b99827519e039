#pragma once
// A span of address space reserved from the system with no access, whose pages are made readable and
// writable only when committed. Committed pages are filled from zero on first touch; decommitted pages go
// back to the system and read as zero when committed again. The region is released when its owner dies.
#include <cstddef>

namespace vemra::platform {

// The system page size (a power of two).
std::size_t PageSize();

class MemoryRegion {
 public:
  MemoryRegion() = default;
  MemoryRegion(MemoryRegion&& other) noexcept;
  MemoryRegion& operator=(MemoryRegion&& other) noexcept;
  MemoryRegion(const MemoryRegion&) = delete;
  MemoryRegion& operator=(const MemoryRegion&) = delete;
  ~MemoryRegion();

  // Reserves `bytes` (rounded up to whole pages); an empty region when the system refuses.
  static MemoryRegion Reserve(std::size_t bytes);

  explicit operator bool() const { return base_ != nullptr; }
  std::byte* Base() const { return base_; }
  std::size_t Size() const { return size_; }
  bool Contains(const void* address) const {
    const auto* byte = static_cast<const std::byte*>(address);
    return byte >= base_ && byte < base_ + size_;
  }

  // Commit and Decommit act on every page that [offset, offset + bytes) touches. False when the range
  // leaves the region or the system refuses.
  bool Commit(std::size_t offset, std::size_t bytes);
  bool Decommit(std::size_t offset, std::size_t bytes);

  // Extends the reservation by `bytes` (whole pages) directly after its end; false, with the region
  // unchanged, when that address space is taken.
  bool GrowInPlace(std::size_t bytes);

  void Release();

 private:
  MemoryRegion(std::byte* base, std::size_t size) : base_(base), size_(size) {}
  bool PageRange(std::size_t offset, std::size_t bytes, std::byte*& first, std::size_t& length) const;

  std::byte* base_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vemra::platform
