#include "host/memory/frame_allocator.h"

#include <cstdint>
#include <cstdio>

#include "host/memory/allocator.h"
#include "host/memory/red_zones.h"
#include "platform/services/debug_output.h"

namespace Brel {

namespace {
struct FrameBlock {
  std::byte* base = nullptr;
  std::byte* cursor = nullptr;
  std::byte* end = nullptr;
  std::uint64_t rewinds = 0;
};

FrameBlock& Block() {
  static FrameBlock block;
  return block;
}
}  // namespace

bool FrameAllocator::Initialize(std::size_t size) {
  Finalize();
  FrameBlock& block = Block();
  ++block.rewinds;
  block.base = static_cast<std::byte*>(Allocator::Alloc(Allocator::kSystem, size));
  if (!block.base) return false;
  block.cursor = block.base;
  block.end = block.base + size;
  // Bytes past the cursor belong to no request, so overruns out of the newest one are reported.
  RedZones::Poison(block.base, size);
  return true;
}

void FrameAllocator::Finalize() {
  FrameBlock& block = Block();
  if (block.base) RedZones::Unpoison(block.base, Capacity());
  Allocator::Free(block.base, Allocator::kSystem);
  block = {.rewinds = block.rewinds + 1};
}

void* FrameAllocator::Allocate(std::size_t bytes, std::size_t alignment) {
  FrameBlock& block = Block();
  const auto cursor = reinterpret_cast<std::uintptr_t>(block.cursor);
  const std::size_t padding = alignment > 1 ? (alignment - cursor % alignment) % alignment : 0;
  const auto left = static_cast<std::size_t>(block.end - block.cursor);
  if (!block.base || padding > left || bytes > left - padding) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "FrameAllocator: a request of %zu bytes does not fit (%zu of %zu bytes left)\n", bytes,
                  left, Capacity());
    vemra::platform::WriteDebugOutput(line);
    return nullptr;
  }
  std::byte* result = block.cursor + padding;
  block.cursor = result + bytes;
  RedZones::Unpoison(result, bytes);
  return result;
}

void FrameAllocator::Rewind() {
  FrameBlock& block = Block();
  block.cursor = block.base;
  ++block.rewinds;
  if (block.base) RedZones::Poison(block.base, Capacity());
}

std::uint64_t FrameAllocator::RewindCount() { return Block().rewinds; }
std::byte* FrameAllocator::Base() { return Block().base; }
std::byte* FrameAllocator::Cursor() { return Block().cursor; }
std::size_t FrameAllocator::Capacity() { return static_cast<std::size_t>(Block().end - Block().base); }

}  // namespace Brel
