#include "platform/system/memory_region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace vemra::platform {

namespace {
constexpr int kReserveFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

std::size_t RoundUpToPage(std::size_t bytes) {
  const std::size_t page = PageSize();
  return (bytes + page - 1) & ~(page - 1);
}
}  // namespace

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

MemoryRegion::MemoryRegion(MemoryRegion&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemoryRegion& MemoryRegion::operator=(MemoryRegion&& other) noexcept {
  if (this != &other) {
    Release();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MemoryRegion::~MemoryRegion() { Release(); }

MemoryRegion MemoryRegion::Reserve(std::size_t bytes) {
  if (bytes == 0 || bytes > (std::size_t{1} << 46)) return {};
  const std::size_t size = RoundUpToPage(bytes);
  void* base = mmap(nullptr, size, PROT_NONE, kReserveFlags, -1, 0);
  if (base == MAP_FAILED) return {};
  return MemoryRegion(static_cast<std::byte*>(base), size);
}

bool MemoryRegion::PageRange(std::size_t offset, std::size_t bytes, std::byte*& first,
                             std::size_t& length) const {
  if (!base_ || offset > size_ || bytes > size_ - offset) return false;
  const std::size_t page = PageSize();
  const std::size_t begin = offset & ~(page - 1);
  const std::size_t end = RoundUpToPage(offset + bytes);
  first = base_ + begin;
  length = end - begin;
  return true;
}

bool MemoryRegion::Commit(std::size_t offset, std::size_t bytes) {
  std::byte* first = nullptr;
  std::size_t length = 0;
  if (!PageRange(offset, bytes, first, length)) return false;
  return length == 0 || mprotect(first, length, PROT_READ | PROT_WRITE) == 0;
}

bool MemoryRegion::Decommit(std::size_t offset, std::size_t bytes) {
  std::byte* first = nullptr;
  std::size_t length = 0;
  if (!PageRange(offset, bytes, first, length)) return false;
  if (length == 0) return true;
  // Mapping fresh inaccessible pages over the range drops the old ones and their contents in one step.
  return mmap(first, length, PROT_NONE, kReserveFlags | MAP_FIXED, -1, 0) != MAP_FAILED;
}

bool MemoryRegion::GrowInPlace(std::size_t bytes) {
  if (!base_ || bytes == 0) return false;
  const std::size_t extra = RoundUpToPage(bytes);
  void* wanted = base_ + size_;
  void* got = mmap(wanted, extra, PROT_NONE, kReserveFlags | MAP_FIXED_NOREPLACE, -1, 0);
  if (got == MAP_FAILED) return false;
  if (got != wanted) {  // a kernel without MAP_FIXED_NOREPLACE treats the address as a hint
    munmap(got, extra);
    return false;
  }
  size_ += extra;
  return true;
}

void MemoryRegion::Release() {
  if (base_) munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
}

}  // namespace vemra::platform
