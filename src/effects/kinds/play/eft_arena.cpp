#include "effects/kinds/play/eft_arena.h"

#include <new>

#include "effects/kinds/play/effect.h"
#include "platform/system/huge_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define EFT_ARENA_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define EFT_ARENA_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define EFT_ARENA_POISON(at, bytes) ((void)(at), (void)(bytes))
#define EFT_ARENA_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace Ov {
namespace {

// The header line ahead of every object: its last two words.
struct SlotTail {
  std::size_t slotBytes;  // header line included; 0 for an object from the heap
  cEftArena* arena;
};
constexpr std::size_t kTailAt = cEftArena::kLine - sizeof(SlotTail);

SlotTail& TailOf(void* object) {
  return *reinterpret_cast<SlotTail*>(static_cast<std::byte*>(object) - sizeof(SlotTail));
}

void* FromHeap(std::size_t bytes) {
  void* slot = ::operator new(cEftArena::kLine + bytes, std::align_val_t(cEftArena::kLine));
  void* object = static_cast<std::byte*>(slot) + cEftArena::kLine;
  TailOf(object) = {0, nullptr};
  return object;
}

}  // namespace

void* cEftArena::Allocate(cEftArena* arena, std::size_t bytes) {
  if (!arena || bytes > kMaxObject) return FromHeap(bytes);
  const std::size_t slotBytes = kLine + (bytes + kLine - 1) / kLine * kLine;
  void* slot = arena->take(slotBytes);
  if (!slot) return FromHeap(bytes);
  auto* tail = reinterpret_cast<SlotTail*>(static_cast<std::byte*>(slot) + kTailAt);
  *tail = {slotBytes, arena};
  return static_cast<std::byte*>(slot) + kLine;
}

void cEftArena::Free(void* object) {
  if (!object) return;
  const SlotTail tail = TailOf(object);
  void* slot = static_cast<std::byte*>(object) - kLine;
  if (!tail.arena) return ::operator delete(slot, std::align_val_t(kLine));
  tail.arena->give(slot, tail.slotBytes);
}

void* cEftArena::take(std::size_t slotBytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  void*& listed = free_[slotBytes / kLine];
  if (listed) {
    void* slot = listed;
    EFT_ARENA_UNPOISON(slot, slotBytes);
    listed = *static_cast<void**>(slot);
    ++live_;
    return slot;
  }
  if (std::size_t(end_ - cursor_) < slotBytes) {
    if (noBlocks_) return nullptr;
    blocks_.reserve(blocks_.size() + 1);
    // One huge page: the frame's walk over the groups pays a page walk for nearly every group on 4 KB
    // pages (the groups lie some 1.7 KB apart, among their tasks).
    void* block = vemra::platform::AllocateHugePages(kBlockBytes);
    if (!block) {
      noBlocks_ = true;
      return nullptr;
    }
    blocks_.push_back(block);
    // The rest of the last block is left unused: slots are carved only in order.
    cursor_ = static_cast<std::byte*>(block);
    end_ = cursor_ + kBlockBytes;
    EFT_ARENA_POISON(cursor_, kBlockBytes);
  }
  void* slot = cursor_;
  cursor_ += slotBytes;
  EFT_ARENA_UNPOISON(slot, slotBytes);
  ++live_;
  return slot;
}

void cEftArena::give(void* slot, std::size_t slotBytes) {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    void*& listed = free_[slotBytes / kLine];
    *static_cast<void**>(slot) = listed;
    listed = slot;
    // The link stays readable; the rest is poisoned so that a freed task or group is caught when used.
    EFT_ARENA_POISON(static_cast<std::byte*>(slot) + sizeof(void*), slotBytes - sizeof(void*));
    last = --live_ == 0 && !owned_;
  }
  if (last) delete this;
}

void cEftArena::release() {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    owned_ = false;
    last = live_ == 0;
  }
  if (last) delete this;
}

bool cEftArena::holds(const void* object) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto at = reinterpret_cast<std::uintptr_t>(object);
  for (const void* block : blocks_) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (at >= start && at - start < kBlockBytes) return true;
  }
  return false;
}

cEftArena::~cEftArena() {
  for (void* block : blocks_) {
    EFT_ARENA_UNPOISON(block, kBlockBytes);
    vemra::platform::FreeHugePages(block);
  }
}

void* cEftArenaObject::operator new(std::size_t bytes) {
  const sEffect* effect = sEffect::Instance();
  return cEftArena::Allocate(effect ? effect->arena() : nullptr, bytes);
}

void* cEftArenaObject::operator new(std::size_t bytes, std::align_val_t align) {
  return std::size_t(align) <= cEftArena::kLine ? operator new(bytes) : throw std::bad_alloc();
}

void cEftArenaObject::operator delete(void* object) noexcept { cEftArena::Free(object); }

void cEftArenaObject::operator delete(void* object, std::align_val_t) noexcept { cEftArena::Free(object); }

}  // namespace Ov
